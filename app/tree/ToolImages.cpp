/*
 * Holds the picture registered for each script name and hands out image numbers for picture files.
 * A file's number is FIRST plus its position in the file list, so the list turns a number back
 * into a file while a map finds the number of a file.
 */
#include "app/tree/ToolImages.h"

#include <map>
#include <vector>

namespace ostrel::ToolImages {

namespace {
struct Tables {
    std::map<std::wstring, std::filesystem::path> byScript;
    std::map<std::filesystem::path, int> byFile;
    std::vector<std::filesystem::path> files; // by number - FIRST
};

// Created on the first call and shared by all functions here, without a lock.
Tables& tables()
{
    static Tables instance;
    return instance;
}
} // namespace

void setScriptToolImage(const std::wstring& scriptName, const std::filesystem::path& image)
{
    if (image.empty())
        tables().byScript.erase(scriptName);
    else
        tables().byScript[scriptName] = image;
}

std::filesystem::path scriptToolImage(const std::wstring& scriptName)
{
    const auto found = tables().byScript.find(scriptName);
    return found == tables().byScript.end() ? std::filesystem::path() : found->second;
}

int indexOf(const std::filesystem::path& image)
{
    Tables& t = tables();
    if (const auto found = t.byFile.find(image); found != t.byFile.end())
        return found->second;
    // The first file gets 10000, the second 10001. The list only grows, because removing an entry
    // would shift the numbers after it.
    const int index = FIRST + static_cast<int>(t.files.size());
    t.files.push_back(image);
    t.byFile.emplace(image, index);
    return index;
}

std::optional<int> knownIndexOf(const std::filesystem::path& image)
{
    // A plain lookup that, unlike indexOf, adds nothing.
    const auto found = tables().byFile.find(image);
    return found == tables().byFile.end() ? std::nullopt : std::optional<int>(found->second);
}

std::optional<std::filesystem::path> fileOf(int index)
{
    const Tables& t = tables();
    if (index < FIRST || static_cast<std::size_t>(index - FIRST) >= t.files.size())
        return std::nullopt;
    return t.files[static_cast<std::size_t>(index - FIRST)];
}

} // namespace ostrel::ToolImages
