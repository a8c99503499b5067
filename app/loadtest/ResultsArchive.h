#pragma once
// A load archive for bytes from the network: it creates objects only of the classes its filter
// allows. A class record naming any other class fails with badClass before an object of that
// class exists, so a peer can never make the reader build, for example, a playable item or a
// template binding (which would open a file of the peer's choosing).

#include "core/archive/CXArchive.h"

#include <functional>
#include <string_view>

namespace ostrel {

class ResultsArchive : public CXArchive {
public:
    using ClassFilter = std::function<bool(std::string_view className)>;

    ResultsArchive(ByteStream& stream, ClassFilter allowed, std::size_t bufferSize = DEFAULT_BUFFER_SIZE);

protected:
    void readObject(std::wstring_view name, const char* className, Ownership ownership, ObjectSlot& slot) override;

private:
    ClassFilter m_allowed;
};

} // namespace ostrel
