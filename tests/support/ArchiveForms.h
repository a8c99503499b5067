#pragma once
// Runs archive code in either form over memory, for tests that check both forms alike: store
// writes a header (and the XML tail), load reads the header first. Fixtures of old files are made
// with ForceWrittenFormat and forceStoredSchema.

#include "core/archive/CXArchive.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {
class ScriptDocument;
}

namespace ostrel::test {

enum class ArchiveForm { Binary, Xml };
inline constexpr ArchiveForm BOTH_FORMS[] = { ArchiveForm::Binary, ArchiveForm::Xml };
[[nodiscard]] const char* formName(ArchiveForm form);

using ArchiveBody = std::function<void(CXArchive&)>;
[[nodiscard]] std::vector<std::uint8_t> storeArchive(
    ArchiveForm form, ScriptDocument* document, const ArchiveBody& body);
void loadArchive(ArchiveForm form, std::vector<std::uint8_t> bytes, ScriptDocument* document, const ArchiveBody& body);

// Rewrites the schema every object of the class is stored with (the class record of the binary
// form, the v attribute of each element of the XML form), as a file of an older version has it.
[[nodiscard]] std::vector<std::uint8_t> forceStoredSchema(
    ArchiveForm form, std::vector<std::uint8_t> bytes, std::string_view className, std::uint32_t schema);

[[nodiscard]] std::string asText(const std::vector<std::uint8_t>& bytes);

} // namespace ostrel::test
