#pragma once
// Writes an item in either archive form, as a file of a forced older layout when asked, and reads
// it back into a document of the given version.

#include "core/model/WrittenFormat.h"
#include "tests/support/ArchiveForms.h"
#include "tests/support/TestDocument.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

inline constexpr int CURRENT_VERSION = WrittenFormat::CURRENT_DOCUMENT_VERSION;

struct OldLayout {
    int documentVersion = CURRENT_VERSION;
    std::string className; // empty: the current schema
    std::uint32_t schema = 0;
};

template <typename T> std::unique_ptr<T> roundTrip(
    ArchiveForm form, Persistent& object, const OldLayout& layout = {}, std::vector<std::uint8_t>* stored = nullptr)
{
    TestDocument writer;
    std::vector<std::uint8_t> bytes;
    {
        WrittenFormat format;
        format.documentVersion = layout.documentVersion;
        if (!layout.className.empty())
            format.schemas[layout.className] = layout.schema;
        ForceWrittenFormat forced(std::move(format));
        bytes = storeArchive(form, &writer, [&](CXArchive& ar) { ar.out(&object); });
    }
    if (!layout.className.empty())
        bytes = forceStoredSchema(form, std::move(bytes), layout.className, layout.schema);
    if (stored)
        *stored = bytes;
    TestDocument document;
    document.setVersion(layout.documentVersion);
    std::unique_ptr<T> read;
    loadArchive(form, std::move(bytes), &document, [&](CXArchive& ar) { ar.in(read); });
    if (read)
        read->setDocument(nullptr); // the local document goes; ids stay
    return read;
}

} // namespace ostrel::test
