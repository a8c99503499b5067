#pragma once
// Which layout the store half of Serialize writes. Always the current one, except while a test
// forces an older document version, item payload version or class schema on its own thread, to
// produce the files older versions wrote (every version gate of the loaders has such a fixture).
// The class record or element of a forced class still names the current schema; the tests patch
// it (ArchiveFixtures in tests/support).

#include "core/archive/Persistent.h"

#include <cstdint>
#include <map>
#include <string>

namespace ostrel {

struct WrittenFormat {
    static constexpr int CURRENT_DOCUMENT_VERSION = 0x7FFFFFFF; // above every gate
    int documentVersion = CURRENT_DOCUMENT_VERSION;
    unsigned itemVersion = 0; // 0: the item payload's current version
    std::map<std::string, std::uint32_t, std::less<>> schemas; // class name -> schema to write
};

// The document version whose fields stores write (CURRENT_DOCUMENT_VERSION unless forced).
[[nodiscard]] int writtenDocumentVersion();
// The item payload version stores write: `current` unless forced.
[[nodiscard]] unsigned writtenItemVersion(unsigned current);
// The schema of the class whose fields stores write: its current schema unless forced.
[[nodiscard]] std::uint32_t writtenSchema(const RuntimeClass& runtimeClass);

// Forces the format on the calling thread for its lifetime (tests only).
class ForceWrittenFormat {
public:
    explicit ForceWrittenFormat(WrittenFormat format);
    ForceWrittenFormat(const ForceWrittenFormat&) = delete;
    ForceWrittenFormat& operator=(const ForceWrittenFormat&) = delete;
    ~ForceWrittenFormat();

private:
    const WrittenFormat* m_previous;
    WrittenFormat m_format;
};

} // namespace ostrel
