// The results listener reads one archived object from every connection on its port: any bytes
// must end in a result or an ArchiveException, never a crash, hang or runaway allocation, and
// only the protocol's classes may be created. A result that reads must write back to bytes that
// read and write the same again.
#include "app/loadtest/ResultsProtocol.h"
#include "app/loadtest/ThreadResult.h"
#include "core/archive/ArchiveException.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/model/ScriptItem.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A result record with a payload of its own, allowed to travel like the real ones.
class FuzzResultItem : public ostrel::ScriptItem {
    OSTREL_DECLARE_SERIAL(FuzzResultItem)
public:
    void Serialize(ostrel::CXArchive& ar) override
    {
        if (ar.isStoring())
            ar.out(L"label", m_label);
        else
            ar.in(L"label", m_label);
    }

private:
    std::wstring m_label;
};

} // namespace

OSTREL_IMPLEMENT_SERIAL(FuzzResultItem, "FuzzResultItem", 1)

namespace {

const bool s_allowed = (ostrel::allowResultItemClass("FuzzResultItem"), true);

std::vector<std::uint8_t> rewrite(std::vector<std::uint8_t> bytes)
{
    ostrel::CByteArrayStream in(std::move(bytes));
    auto object = ostrel::readRequest(in);
    auto* result = dynamic_cast<ostrel::ThreadResult*>(object.get());
    if (!result)
        return {};
    ostrel::CByteArrayStream out;
    ostrel::writeResult(out, *result);
    return out.detach();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)s_allowed;
    std::vector<std::uint8_t> written;
    try {
        written = rewrite(std::vector<std::uint8_t>(data, data + size));
    } catch (const ostrel::ArchiveException&) {
        return 0;
    }
    if (!written.empty() && rewrite(written) != written)
        std::abort();
    return 0;
}
