#pragma once
// Stores an object in either archive form with a forced written format (older document versions,
// item versions and class schemas, as old files hold them), optionally patches the stored schema
// of classes, and loads it back into a document of a given version.

#include "core/model/WrittenFormat.h"
#include "tests/support/ArchiveForms.h"
#include "tests/support/TestDocument.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostrel::test {

struct StoredForm {
    int loadVersion = WrittenFormat::CURRENT_DOCUMENT_VERSION;
    WrittenFormat written;
    std::vector<std::pair<std::string, std::uint32_t>> storedSchemas;
};

// One class written and read back as of an older schema.
inline StoredForm storedAtSchema(const std::string& className, std::uint32_t schema)
{
    StoredForm stored;
    stored.written.schemas[className] = schema;
    stored.storedSchemas.emplace_back(className, schema);
    return stored;
}

// The object read back, living in `into` (its document).
template <typename T>
std::unique_ptr<T> storeAndLoad(ArchiveForm form, Persistent& object, TestDocument& into, StoredForm stored = {})
{
    TestDocument writer;
    std::vector<std::uint8_t> bytes;
    {
        ForceWrittenFormat forced(std::move(stored.written));
        bytes = storeArchive(form, &writer, [&](CXArchive& ar) { ar.out(&object); });
    }
    for (const auto& [name, schema] : stored.storedSchemas)
        bytes = forceStoredSchema(form, std::move(bytes), name, schema);
    into.setVersion(stored.loadVersion);
    std::unique_ptr<T> read;
    loadArchive(form, std::move(bytes), &into, [&](CXArchive& ar) { ar.in(read); });
    return read;
}

} // namespace ostrel::test
