#pragma once
// What a file is, by the end of its name (case-sensitive, as the files have always been named):
// ".ol" and ".olt" binary scripts, ".ox" an XML script, ".oxt" an XML template or tool.

#include <string_view>

namespace ostrel {

// ".ol", ".olt", ".ox" or ".oxt": a file the document opens (anything else is a page).
[[nodiscard]] bool isScriptPath(std::wstring_view path);
// ".ox" or ".oxt": the XML archive form; every other script is binary.
[[nodiscard]] bool isXmlDocumentPath(std::wstring_view path);
// ".oxt": a template or a tool, told apart by the file's content.
[[nodiscard]] bool isTemplateOrToolPath(std::wstring_view path);

} // namespace ostrel
