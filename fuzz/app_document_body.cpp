// Script files come from anywhere (mail, shares, downloads): reading any bytes as a document body
// must fail cleanly or give a document that writes and reads back again. The first byte picks
// the form (even: binary, odd: XML); the rest is the file.
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/model/PreferenceSource.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/archive/CXMLArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

namespace {

class NoRecording : public ostrel::PreferenceSource {
public:
    std::wstring getString(std::wstring_view /*name*/) override { return {}; }
    int getInt(std::wstring_view name, int defaultValue) override
    {
        return name == L"Enable Recording on Startup" ? 0 : defaultValue;
    }
    using PreferenceSource::getInt;
};

std::unique_ptr<ostrel::CXArchive> makeArchive(bool xml, ostrel::ByteStream& stream, ostrel::ArchiveMode mode)
{
    if (xml)
        return std::make_unique<ostrel::CXMLArchive>(stream, mode);
    return std::make_unique<ostrel::CXArchive>(stream, mode);
}

std::size_t countItems(const ostrel::ScriptItem& item)
{
    std::size_t count = 1;
    for (const auto& child : item.getSubItems())
        count += countItems(*child);
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool xml = (data[0] & 1) != 0;
    NoRecording preferences;
    ostrel::COstrelDoc doc(&preferences);
    {
        ostrel::CByteArrayStream input(std::vector<std::uint8_t>(data + 1, data + size));
        const auto archive = makeArchive(xml, input, ostrel::ArchiveMode::Load);
        archive->setDocument(&doc);
        try {
            doc.file().serializeDocumentBody(*archive);
        } catch (const std::exception&) {
            return 0; // damaged: refused
        }
    }
    // What was read writes and reads back.
    ostrel::CByteArrayStream output;
    {
        const auto archive = makeArchive(xml, output, ostrel::ArchiveMode::Store);
        archive->setDocument(&doc);
        doc.file().serializeDocumentBody(*archive);
        archive->close();
    }
    ostrel::COstrelDoc again(&preferences);
    output.seek(0, ostrel::SeekOrigin::Begin);
    const auto archive = makeArchive(xml, output, ostrel::ArchiveMode::Load);
    archive->setDocument(&again);
    again.file().serializeDocumentBody(*archive);
    // Ids may be repaired on the way (the tree keeps its shape).
    if (countItems(again.getRoot()) != countItems(doc.getRoot()))
        std::abort();
    return 0;
}
