#pragma once
// The table of the XSLT module (libostrel_xslt.so, which holds libxml2, libxslt and EXSLT with
// the libraries they bring: ICU's common part, liblzma, libgcrypt): loaded when the first
// stylesheet is, so that a program that never writes a report or an export through a stylesheet
// never maps them.

#include "platform/xslt/Stylesheet.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace ostrel::xslt {

// A stylesheet the module compiled; only the module sees inside.
struct CompiledStylesheet;

struct XsltFunctions {
    // As Stylesheet::loadFile and loadMemory; never null.
    std::shared_ptr<const CompiledStylesheet> (*loadFile)(const std::filesystem::path& path);
    std::shared_ptr<const CompiledStylesheet> (*loadMemory)(std::string_view xsl, const std::string& baseUrl);
    // As Stylesheet::transform.
    std::string (*transform)(const CompiledStylesheet& stylesheet, std::string_view xml, const Parameters& parameters);
};

inline constexpr const char* XSLT_MODULE_FILE = "libostrel_xslt.so";
inline constexpr const char* XSLT_MODULE_ENTRY = "ostrelXsltFunctions";

} // namespace ostrel::xslt

// The module's entry (XSLT_MODULE_ENTRY): its table, as the const void* the loader calls it through.
extern "C" [[gnu::visibility("default")]] const void* ostrelXsltFunctions();
