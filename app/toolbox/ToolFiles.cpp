// Reading tool files and making items with the user's saved defaults.
#include "app/toolbox/ToolFiles.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/archive/ArchiveException.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXMLArchive.h"
#include "core/archive/Persistent.h"
#include "core/model/MiscFolders.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptItem.h"
#include "core/model/TemplateBinding.h"

namespace ostrel::toolfiles {

namespace {
log4cpp::Category& toolFilesLog = logCategory("ToolFiles");
constexpr std::wstring_view DISPLAY_NAME = L"DisplayName";
constexpr std::wstring_view NOT_A_TOOL = L"File %s does not contain a tool";
constexpr std::wstring_view NO_ITEM = L"Unable to create Toolbox item from file: %s";
constexpr std::wstring_view LOADING = L"Loading tool from path %s";
constexpr std::wstring_view DEFAULTS_FAILED = L"Unable to load tool defaults for type %s:  %s";
constexpr std::wstring_view NO_DEFAULTS
    = L"File error accessing defaults for tool %s.  Presume not saved [Error = %s].";
constexpr std::wstring_view BUILT_IN = L"Creating tool %s using built in defaults";
} // namespace

// Opens the tool element, then reads the display name and the item inside it. The result is never
// null: a file without the element, or without an item, throws. The display name is read first, so
// it may already have changed when the item fails.
std::unique_ptr<ScriptItem> readToolFile(
    const std::filesystem::path& path, ScriptDocument* document, std::wstring& displayName)
{
    const std::wstring shown = fromUtf8(path.string());
    logDebug(toolFilesLog, LOADING, shown);
    FileStream file(path, FileMode::Read);
    CXMLArchive archive(file, ArchiveMode::Load);
    archive.setDocument(document);
    // New ids are requested only when a document is passed.
    archive.setForceNewIds(document != nullptr);
    if (!archive.nest(TemplateBinding::TOOL_ELEMENT))
        throw InvalidToolTypeError(toUtf8(format(NOT_A_TOOL, shown)));
    archive.in(DISPLAY_NAME, displayName);
    std::unique_ptr<ScriptItem> item;
    archive.in(item);
    archive.unnest();
    if (!item)
        throw GenericException(NO_ITEM, shown);
    return item;
}

std::filesystem::path defaultsFile(std::wstring_view toolsFolder, std::string_view className)
{
    // For the folder Tools and the class Timer this gives Tools/Defaults/Timer.oxt.
    return std::filesystem::path(toUtf8(toolsFolder)) / "Defaults" / (std::string(className) + ".oxt");
}

// Tries the user's saved defaults first and falls back to a newly created object, so a standard
// exception while reading the defaults is logged and does not fail the call. Null is returned only
// when the registry yields no ScriptItem for the class name.
std::unique_ptr<ScriptItem> createTool(ScriptDocument& document, std::string_view className)
{
    std::unique_ptr<ScriptItem> item;
    const std::wstring wideName = fromUtf8(className);
    const std::wstring tools = MiscUtils::getDefaultToolsPath();
    const std::filesystem::path defaults = defaultsFile(tools, className);
    std::error_code ignored;
    // An empty tools folder would turn the path into a relative one, looked up in the current
    // directory. The error_code overload makes a file system error count as "no such file" instead
    // of throwing.
    if (!tools.empty() && std::filesystem::is_regular_file(defaults, ignored)) {
        try {
            std::wstring name;
            item = readToolFile(defaults, &document, name);
            // Defaults of another class would make an item of the wrong type.
            if (item && item->getRuntimeClass().name != className)
                item.reset();
        } catch (const std::exception& e) {
            logError(toolFilesLog, DEFAULTS_FAILED, wideName, MiscUtils::getErrorMessage(e));
            item.reset();
        }
    } else {
        logDebug(toolFilesLog, NO_DEFAULTS, wideName, fromUtf8(defaults.string()));
    }
    if (!item) {
        logDebug(toolFilesLog, BUILT_IN, wideName);
        std::unique_ptr<Persistent> made = ClassRegistry::create(className);
        // The first pointer keeps ownership until the cast has succeeded, so an object of another
        // type is freed on the early return.
        auto* created = dynamic_cast<ScriptItem*>(made.get());
        if (!created)
            return nullptr;
        // Released before the item takes it over, so the object never has two owners; nothing
        // between the two steps can throw.
        static_cast<void>(made.release());
        item.reset(created);
    }
    // Done for both routes: the built-in one has not been given the document before this point.
    item->setDocument(&document);
    return item;
}

} // namespace ostrel::toolfiles
