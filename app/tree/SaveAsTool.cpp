// Save as Tool: the file side (names, paths, the tool file) and the command that writes the item
// and may put a reference to the new file in its place.
#include "app/tree/SaveAsTool.h"

#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "app/tree/RestoreUndo.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "base/Text.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXMLArchive.h"
#include "core/model/MiscFolders.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "core/model/TemplateBinding.h"

#include <algorithm>
#include <cwctype>

namespace ostrel {

namespace {
constexpr std::wstring_view DISPLAY_NAME = L"DisplayName";
constexpr std::wstring_view SAVING = L"Saving item %d as tool";
constexpr std::wstring_view NOT_BARE = L"The tool file name '%s' must be a plain file name without a folder";
constexpr std::wstring_view NOT_ABSOLUTE = L"The tool file '%s' must be given with its full path";
constexpr std::wstring_view EMPTY_NAME = L"Please enter a file name for the tool";
constexpr std::wstring_view UNSAVED_SCRIPT = L"The script has not been saved yet: it has no folder to save the tool in";
constexpr std::wstring_view NO_TOOLS_FOLDER = L"The tools folder could not be determined";
constexpr std::wstring_view SAVE_FAILED = L"Unable to save the tool to %s: %s";
constexpr std::wstring_view EMPTY_TEMPLATE_NAME = L"Please enter a name for the template";
constexpr std::wstring_view LOAD_FAILED = L"The tool was saved, but could not be loaded back from %s: %s";

[[nodiscard]] bool hasToolExtension(std::wstring_view name)
{
    // Without this check the subtraction below would wrap for a name shorter than the extension.
    if (name.size() < savetool::EXTENSION.size())
        return false;
    return std::ranges::equal(name.substr(name.size() - savetool::EXTENSION.size()), savetool::EXTENSION,
        [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

// An extension in another case is kept: "login.OXT" stays as it is, while "login" becomes
// "login.oxt" and "login.txt" becomes "login.txt.oxt".
[[nodiscard]] std::wstring withExtension(std::wstring name)
{
    if (!hasToolExtension(name))
        name += savetool::EXTENSION;
    return name;
}

// Compares whole steps between slashes of either kind, so "a..b" passes and "a/../b" does not. For
// "a/b", of size 3, the steps start at 0 and 2; after the last one `start` is 4 and the loop ends
// before substr could throw.
[[nodiscard]] bool hasDotDotStep(std::wstring_view path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find_first_of(L"/\\", start), path.size());
        if (path.substr(start, end - start) == L"..")
            return true;
        start = end + 1;
    }
    return false;
}

// A name that stays in the folder it is joined to.
[[nodiscard]] bool isBareName(std::wstring_view name)
{
    return name.find_first_of(L"/\\") == std::wstring_view::npos && name != L"." && name != L".."
        && !MiscUtils::isAbsolutePath(name);
}

} // namespace

// A separator writes "_" only when the previous kept character was not one. A quote is skipped
// without touching `inRun`, so it does not split a run: the label Step 1: "Login" gives
// "Step_1_Login.oxt". An empty label gives just the extension.
std::wstring proposeToolFileName(std::wstring_view label)
{
    std::wstring name;
    bool inRun = false;
    for (const wchar_t c : label) {
        if (c == L'"')
            continue;
        const bool separator = c == L' ' || c == L'/' || c == L':' || c == L'.';
        if (separator && !inRun)
            name += L'_';
        else if (!separator)
            name += c;
        inRun = separator;
    }
    return name + std::wstring(savetool::EXTENSION);
}

std::filesystem::path resolveToolPath(
    const SaveToolChoice& choice, std::wstring_view documentPath, std::wstring_view toolsFolder)
{
    const std::wstring name = trimmed(choice.fileName, L" \t");
    if (name.empty())
        throw GenericException(std::wstring(EMPTY_NAME));
    if (choice.location == ToolLocation::Other) {
        if (!MiscUtils::isAbsolutePath(name) || hasDotDotStep(name))
            throw GenericException(NOT_ABSOLUTE, name);
        std::wstring portable = withExtension(name);
        // Forward slashes split into folders on every platform, whereas a backslash is an ordinary
        // character in a path outside Windows: "C:\tools\login" becomes "C:/tools/login.oxt".
        std::ranges::replace(portable, L'\\', L'/');
        return std::filesystem::path(toUtf8(portable));
    }
    // Must precede the join at the end: joining a folder with an absolute path drops the folder,
    // and a separator or ".." in the name would lead out of it.
    if (!isBareName(name))
        throw GenericException(NOT_BARE, name);
    std::wstring folder;
    if (choice.location == ToolLocation::ScriptFolder) {
        if (documentPath.empty())
            throw GenericException(std::wstring(UNSAVED_SCRIPT));
        folder = MiscUtils::getDocumentDirectory(documentPath);
    } else {
        folder = std::wstring(toolsFolder);
        if (folder.empty())
            throw GenericException(std::wstring(NO_TOOLS_FOLDER));
    }
    return std::filesystem::path(toUtf8(folder)) / toUtf8(withExtension(name));
}

std::filesystem::path resolveTemplateFile(std::wstring_view chosen)
{
    const std::wstring name = trimmed(chosen, L" \t");
    if (name.empty())
        throw GenericException(std::wstring(EMPTY_TEMPLATE_NAME));
    if (!MiscUtils::isAbsolutePath(name) || hasDotDotStep(name))
        throw GenericException(NOT_ABSOLUTE, name);
    std::wstring portable = withExtension(name);
    std::ranges::replace(portable, L'\\', L'/');
    return std::filesystem::path(toUtf8(portable));
}

std::wstring templateNameFor(
    const std::filesystem::path& file, std::wstring_view documentPath, std::wstring_view templatesFolder)
{
    // Receives the failure of a comparison and is not read: a folder that does not exist then
    // counts as no match, and the full path is returned. Comparing by file system identity lets
    // two spellings of the same folder match. A file "base.oxt" in the templates folder gives
    // "base.oxt".
    std::error_code error;
    const auto isFolder = [&](std::wstring_view folder) {
        return !folder.empty()
            && std::filesystem::equivalent(file.parent_path(), std::filesystem::path(toUtf8(folder)), error);
    };
    if (isFolder(templatesFolder) || (!documentPath.empty() && isFolder(MiscUtils::getDocumentDirectory(documentPath))))
        return fromUtf8(file.filename().string());
    return fromUtf8(file.string());
}

// Trims and extends exactly as resolveToolPath does; if the two differed, the reference would name
// another file than the one written.
std::wstring toolReferenceName(const SaveToolChoice& choice) { return withExtension(trimmed(choice.fileName, L" \t")); }

// The whole tool is built in memory first, so an error while storing the item leaves an existing
// file untouched. The display name and the item both sit inside the tool element, and the archive
// is closed before its bytes are taken.
void writeToolFile(ScriptItem& item, const std::filesystem::path& path, std::wstring_view toolName)
{
    CByteArrayStream stream;
    CXMLArchive archive(stream, ArchiveMode::Store);
    archive.setDocument(item.getDocument());
    archive.nest(TemplateBinding::TOOL_ELEMENT);
    archive.out(DISPLAY_NAME, std::wstring(toolName));
    archive.out(&item);
    archive.unnest();
    archive.close();
    const auto& bytes = stream.GetBytes();
    MiscUtils::writeFileReplacing(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Gives false when no tool was written (no host, a cancelled dialog, a refused path, a failed
// write) and true once the file exists, even if the item then stays in the script.
bool ItemHandler::saveAsTool()
{
    logInfo(log, SAVING, m_itemId);
    SaveToolHost* host = getHost().getSaveToolHost();
    if (!host)
        return false;
    ScriptDocument& document = *getDocument();
    const std::wstring label = getLabel();
    const bool scriptSaved = !document.getPathName().empty();
    const SaveToolChoice proposed { label, proposeToolFileName(label),
        scriptSaved ? ToolLocation::ScriptFolder : ToolLocation::Toolbox };
    const std::optional<SaveToolChoice> choice = host->askSaveTool(proposed, scriptSaved);
    if (!choice)
        return false;
    std::filesystem::path path;
    try {
        path = resolveToolPath(*choice, document.getPathName(), MiscUtils::getDefaultToolsPath());
    } catch (const GenericException& e) {
        host->showError(e.getMessage());
        return false;
    }
    const std::wstring shownPath = fromUtf8(path.string());
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored) && !host->confirm(format(savetool::OVERWRITE_QUESTION, shownPath)))
        return false;
    // The item is found anew by its id after the dialogs; if it is no longer in the script,
    // nothing is written.
    ScriptItem* root = document.getScript();
    ScriptItem* item = root ? root->find(m_itemId) : nullptr;
    if (!item)
        return false;
    try {
        writeToolFile(*item, path, choice->toolName);
    } catch (const std::exception& e) {
        host->showError(format(SAVE_FAILED, shownPath, MiscUtils::getErrorMessage(e)));
        return false;
    }
    if (!host->confirm(std::wstring(savetool::REPLACE_QUESTION)))
        return true;
    // The root has no parent to hold a reference beside it, so for the root the command ends with
    // the file.
    ScriptItem* parent = item->getParent();
    if (!parent)
        return true;
    // The reference is loaded before anything changes: a tool that cannot be read back leaves
    // the script, and its undo stack, as they were.
    std::unique_ptr<ScriptItem> loaded;
    try {
        TemplateBinding binding(&document, toolReferenceName(*choice));
        loaded = document.loadTemplate(binding);
    } catch (const std::exception& e) {
        host->showError(format(LOAD_FAILED, shownPath, MiscUtils::getErrorMessage(e)));
        return true;
    }
    // RestoreUndo takes its snapshot on construction, so it has to come before the insertion: it
    // then holds the parent with the old item and without the reference, and one undo reverses
    // both steps.
    document.addUndo(std::make_shared<RestoreUndo>(parent, Undo::Chained::No));
    // Inserted while the old item is still there to mark the position; removing that item
    // afterwards leaves the reference in its place.
    ScriptItem* reference = parent->insertAfter(std::move(loaded), item);
    getHost().setDocumentModified();
    document.updateViews(HINT_ITEM_ADDED, reference);
    // This handler goes with its item: only locals are used from here on.
    ScriptDocument* const documentAfter = &document;
    if (TreeCtrl* ctrl = getFactory().getTreeCtrl())
        deleteItem(*ctrl, false);
    else
        (void)takeFromScript(*this);
    documentAfter->updateViews(HINT_REFRESH, nullptr);
    return true;
}

} // namespace ostrel
