#pragma once
// The images of plug-in tools in the script tree. A plug-in names a picture file for each tool it
// adds; a script host item made from such a tool shows that picture on its node. Pictures get
// image numbers of their own, from FIRST on, one per file for the whole process; the tree turns
// such a number back into its file and draws the picture. Interface thread only.

#include <filesystem>
#include <optional>
#include <string>

namespace ostrel::ToolImages {

// Numbers below this are the tree's own images.
inline constexpr int FIRST = 10000;

// The picture of the plug-in tool whose script host items run in the engine of that name
// (registered when the toolbox lists the tool; an empty path forgets it).
void setScriptToolImage(const std::wstring& scriptName, const std::filesystem::path& image);
[[nodiscard]] std::filesystem::path scriptToolImage(const std::wstring& scriptName);

// The image number of the picture file, given out on first use.
[[nodiscard]] int indexOf(const std::filesystem::path& image);
// The same once it has been given out; none before.
[[nodiscard]] std::optional<int> knownIndexOf(const std::filesystem::path& image);
// The picture file of an image number; none for the tree's own numbers.
[[nodiscard]] std::optional<std::filesystem::path> fileOf(int index);

} // namespace ostrel::ToolImages
