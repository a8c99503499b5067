#pragma once
// Tool files ("WebScriptTool" XML archives with a display name and one item) and the saved
// default values of item types (the tool files in the tools folder's "Defaults" folder).

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ostrel {

class ScriptDocument;
class ScriptItem;

namespace toolfiles {

// Reads a tool file. With a document the item and its subtree get fresh ids of it; without one
// the item is read as stored and belongs to no document. Throws InvalidToolTypeError when the
// file holds no tool (a template, for one), GenericException when it cannot be opened and
// ArchiveException when its content cannot be read.
[[nodiscard]] std::unique_ptr<ScriptItem> readToolFile(
    const std::filesystem::path& path, ScriptDocument* document, std::wstring& displayName);

// A new item of the class with the user's saved defaults when there are any (a damaged defaults
// file only costs a log line), else as the class makes it; attached to the document. Null when
// the name is no item class.
[[nodiscard]] std::unique_ptr<ScriptItem> createTool(ScriptDocument& document, std::string_view className);

// The file holding the saved defaults of the class.
[[nodiscard]] std::filesystem::path defaultsFile(std::wstring_view toolsFolder, std::string_view className);

} // namespace toolfiles

// The file is an XML archive but not a tool (its root is not "WebScriptTool").
class InvalidToolTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace ostrel
