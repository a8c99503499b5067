/*
 * Sorts paths by exact suffix: "a.oxt" does not end with ".ox", so the tests name that ending
 * separately, and all three accept it.
 */
#include "app/shell/DocumentFileKind.h"

namespace ostrel {

bool isScriptPath(std::wstring_view path)
{
    return path.ends_with(L".ol") || path.ends_with(L".ox") || path.ends_with(L".olt") || path.ends_with(L".oxt");
}

bool isXmlDocumentPath(std::wstring_view path) { return path.ends_with(L".ox") || path.ends_with(L".oxt"); }

bool isTemplateOrToolPath(std::wstring_view path) { return path.ends_with(L".oxt"); }

} // namespace ostrel
