#pragma once
// The file side of "Save as Tool": the proposed file name, where a chosen name puts the file and
// how a tool file is written. ItemHandler::saveAsTool drives them.

#include "app/tree/SaveToolHost.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace ostrel {

class ScriptItem;

namespace savetool {
inline constexpr std::wstring_view EXTENSION = L".oxt";
inline constexpr std::wstring_view REPLACE_QUESTION
    = L"Replace the existing item with a reference to the Tool you have Saved?";
inline constexpr std::wstring_view OVERWRITE_QUESTION = L"The file %s already exists.  Do you want to replace it?";
} // namespace savetool

namespace savetemplate {
inline constexpr std::wstring_view CAPTION = L"Save as Template";
inline constexpr std::wstring_view REPLACE_QUESTION
    = L"Would you like to replace your existing Test with one that extends the new Template?";
} // namespace savetemplate

// The label with every run of spaces, "/", ":" and "." made one "_", double quotes removed and
// ".oxt" appended.
[[nodiscard]] std::wstring proposeToolFileName(std::wstring_view label);

// The file the choice names. In the script's folder and the toolbox the file name must be a bare
// name (no folder separator, not "." or ".."), so that a name typed or carried in a label cannot
// put the file elsewhere; another location takes an absolute path without ".." steps. A name
// without the tool extension gets it. Throws GenericException saying why a choice is refused
// (also the script's folder of a script never saved).
[[nodiscard]] std::filesystem::path resolveToolPath(
    const SaveToolChoice& choice, std::wstring_view documentPath, std::wstring_view toolsFolder);

// The template file the save dialog chose: an absolute path without ".." steps, the template
// extension added when missing. Throws GenericException saying why a choice is refused.
[[nodiscard]] std::filesystem::path resolveTemplateFile(std::wstring_view chosen);
// The name a test stores for the template file: its bare file name when it lies in the templates
// folder or beside the script (where a bare name is looked up), else its full path, so that the
// test always finds the file it extends.
[[nodiscard]] std::wstring templateNameFor(
    const std::filesystem::path& file, std::wstring_view documentPath, std::wstring_view templatesFolder);

// The file name the choice stores in a reference: the name as entered, with the extension that
// resolveToolPath added.
[[nodiscard]] std::wstring toolReferenceName(const SaveToolChoice& choice);

// Writes the item with its subtree as a tool file with that display name, replacing the file
// only once the whole tool was written. Throws GenericException on failure.
void writeToolFile(ScriptItem& item, const std::filesystem::path& path, std::wstring_view toolName);

} // namespace ostrel
