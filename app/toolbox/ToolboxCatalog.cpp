// The toolbox's entries: the tables of built-in types and checks, and tool files on disk.
#include "app/toolbox/ToolboxCatalog.h"

#include "app/items/scripthost/WSHItem.h"
#include "app/toolbox/ToolFiles.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/archive/Persistent.h"
#include "core/engine/Custom.h"
#include "core/engine/CustomToolbox.h"
#include "core/model/ItemNodes.h"
#include "core/model/ScriptDocument.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptItem.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <tuple>

namespace ostrel {

// Reached through logCategory at static initialization; loadToolFiles reports unlistable folders,
// files without a tool and unreadable files here.
log4cpp::Category& ToolboxCatalog::log = logCategory("ToolboxCatalog");

namespace {

constexpr std::wstring_view NO_TOOL = L"File %s does not contain a tool";
constexpr std::wstring_view LOAD_FAILED = L"Unable to load tool from path %s : %s";
constexpr std::wstring_view LISTING_FAILED = L"Unable to list the tools of folder %s: %s";
// Used twice: checks() offers nothing unless this class exists, and createItem makes the assertion
// that wraps each check from it.
constexpr std::string_view ASSERTION_CLASS = "Assertion";
// The table row and the test in tools() share this constant, so the row is recognized as the
// chooser and is not looked up as a class.
constexpr std::string_view EXTERNAL_ITEM = "External Item";

// One fixed row. The views point at string literals, so rows can be copied freely. The row's text
// may differ from the type: "Execute" is shown as "JScript".
struct BuiltIn {
    std::string_view typeName;
    int image;
    std::wstring_view shownAs;
};

// The Tools list's fixed types, in the order the program's users know; the class made is the type
// name without spaces. Item classes that describe their row beside them follow these.
constexpr std::array<BuiltIn, 29> TOOL_TYPES { {
    { "Assertion", 19, L"Assertion" },
    { "Cookie Killer", 23, L"Cookie Killer" },
    { "Execute", 17, L"JScript" },
    { "Increment", 18, L"Increment" },
    { "Navigation", 11, L"Navigation" },
    { "Save Item", 27, L"Save Item" },
    { "Click Item", 28, L"Mouse Click" },
    { "Parameter", 4, L"Parameter" },
    { "Request", 14, L"Request" },
    { "Step", 0, L"Step" },
    { "Variable Setter", 24, L"Variable Setter" },
    { "Keys Item", 34, L"Keys Item" },
    { "Timer", 35, L"Timer" },
    { "Form Populator", 36, L"Form Populator" },
    { "Screen Shot", 38, L"Screen Shot" },
    { "Data Source Item", 41, L"Data Source" },
    { "Window Control Item", 42, L"Window Control" },
    { "Spider Item", 53, L"Spider" },
    { "Message Box Item", 56, L"Message Box" },
    { "Schedule Item", 58, L"Schedule Item" },
    { "AggregateItem", 59, L"Aggregate Script" },
    { "ThreadItem", 60, L"Thread Control" },
    { "Email Item", 64, L"Send Email" },
    { EXTERNAL_ITEM, 73, L"External Item" },
    { "TestItem", 74, L"Test" },
    { "Suite Item", 82, L"Test Suite" },
    { "Download Handler Item", 87, L"Download Handler" },
    { "Manual Review Item", 89, L"Manual Review" },
    { "WSHItem", 30, L"Script Host" },
} };

// The Checks list's types: each is the class of the check the assertion holds.
constexpr std::array<BuiltIn, 7> CHECK_TYPES { {
    { "ContentCheckItem", 65, L"Content Check" },
    { "BitmapCheckItem", 66, L"Color Check" },
    { "ResponseCheckItem", 67, L"Response Check" },
    { "SummaryCheckItem", 70, L"Summary Check" },
    { "VariableCheck", 71, L"Variable Check" },
    { "JScriptCheck", 72, L"JScript Check" },
    { "WindowTextCheck", 86, L"Window Caption Check" },
} };

// Turns a table's type name into a registry name: "Cookie Killer" becomes "CookieKiller", and a
// name without spaces stays as it is.
[[nodiscard]] std::string withoutSpaces(std::string_view name)
{
    std::string result(name);
    std::erase(result, ' ');
    return result;
}

// Tells whether the registry can make a ScriptItem of this name. The registry also holds other
// Persistent classes, so a match by name is not enough.
[[nodiscard]] bool isItemClass(std::string_view className)
{
    const RuntimeClass* runtimeClass = ClassRegistry::find(className);
    if (!runtimeClass)
        return false;
    // The type is tested on a throwaway instance, so each call for a registered class constructs
    // and destroys an object. A null probe simply gives false.
    const std::unique_ptr<Persistent> probe = ClassRegistry::create(className);
    return dynamic_cast<ScriptItem*>(probe.get()) != nullptr;
}

// The rows of the item classes that describe one (OSTREL_DESCRIBE_NODE), by their text: the type
// name is the class's registered name. A class the fixed table makes keeps its fixed row alone.
void appendDescribedTools(std::vector<ToolboxEntry>& entries)
{
    // Rows are collected apart from `entries` so that the sort below cannot disturb the fixed rows
    // already there.
    std::vector<ToolboxEntry> described;
    for (const DescribedNode& node : ItemNodes::all()) {
        const ItemTool& tool = node.node.tool;
        const std::string& className = node.itemClass->name;
        // The comparison is on the name without spaces, because that is what tools() uses as the
        // class: a described class "CookieKiller" matches the fixed "Cookie Killer" and gets no
        // second row.
        const bool fixed = std::ranges::any_of(
            TOOL_TYPES, [&className](const BuiltIn& type) { return withoutSpaces(type.typeName) == className; });
        // An empty text means the class describes no row. isItemClass comes last because it
        // constructs an object, which the cheaper tests often spare.
        if (tool.shownAs.empty() || fixed || !isItemClass(className))
            continue;
        ToolboxEntry entry;
        entry.typeName = fromUtf8(className);
        entry.displayName = tool.shownAs;
        entry.className = className;
        // Zero is a real image index (the Step row uses it), so only a negative value falls back
        // to the node's own image.
        entry.image = tool.image >= 0 ? tool.image : node.node.image;
        described.push_back(std::move(entry));
    }
    // The class name breaks ties, so two rows with the same text keep a fixed order. Texts compare
    // by character value, which puts "Z" before "a".
    std::ranges::sort(described, [](const ToolboxEntry& a, const ToolboxEntry& b) {
        return std::tie(a.displayName, a.className) < std::tie(b.displayName, b.className);
    });
    std::ranges::move(described, std::back_inserter(entries));
}

// Only the last extension counts: "Login.OXT" matches, "login.oxt.bak" does not, and neither does
// a file named just ".oxt", which has no extension for std::filesystem.
[[nodiscard]] bool isToolFileName(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold for non-ASCII bytes.
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension == ".oxt";
}

} // namespace

// Builds the list in four stages whose order is the order of the rows: fixed types, described
// classes, tools folder, script folder. Each later stage only appends.
std::vector<ToolboxEntry> ToolboxCatalog::tools(
    const std::filesystem::path& toolsFolder, const std::filesystem::path& scriptFolder)
{
    std::vector<ToolboxEntry> entries;
    for (const BuiltIn& type : TOOL_TYPES) {
        ToolboxEntry entry;
        entry.typeName = fromUtf8(type.typeName);
        entry.displayName = type.shownAs;
        entry.image = type.image;
        // The chooser row has no class to check, so it is listed in any case and its className
        // stays empty.
        if (type.typeName == EXTERNAL_ITEM) {
            entry.kind = ToolKind::ExternalChooser;
        } else {
            entry.className = withoutSpaces(type.typeName);
            if (!isItemClass(entry.className))
                continue; // a type this program does not have
        }
        entries.push_back(std::move(entry));
    }
    appendDescribedTools(entries);
    if (!toolsFolder.empty())
        loadToolFiles(toolsFolder, entries);
    // equivalent() compares the folders themselves, not their spelling, so one folder reached by
    // two paths is listed once. If the comparison fails, for instance because a folder is missing,
    // it returns false and the script folder is still tried.
    std::error_code ignored;
    if (!scriptFolder.empty()
        && (toolsFolder.empty() || !std::filesystem::equivalent(scriptFolder, toolsFolder, ignored)))
        loadToolFiles(scriptFolder, entries);
    return entries;
}

// The entry holds no pointer to the tool, only its toolbox and name; createItem resolves them, and
// gives null if the tool is gone by then.
ToolboxEntry ToolboxCatalog::customTool(ToolCategory toolbox, const std::wstring& toolName)
{
    ToolboxEntry entry;
    entry.kind = ToolKind::CustomTool;
    entry.typeName = L"Custom";
    entry.displayName = toolName;
    entry.className = "Custom";
    entry.image = 30;
    entry.toolName = toolName;
    entry.toolbox = toolbox;
    return entry;
}

// For this kind `path` is the picture's file, not a tool file, and typeName stays empty.
// createItem needs only scriptName and scriptText.
ToolboxEntry ToolboxCatalog::scriptTool(const std::wstring& scriptName, const std::wstring& displayName,
    const std::filesystem::path& image, const std::wstring& scriptText)
{
    ToolboxEntry entry;
    entry.kind = ToolKind::ScriptTool;
    entry.displayName = displayName;
    entry.className = "WSHItem";
    entry.image = 30;
    entry.path = image;
    entry.scriptName = scriptName;
    entry.scriptText = scriptText;
    return entry;
}

std::vector<ToolboxEntry> ToolboxCatalog::checks()
{
    std::vector<ToolboxEntry> entries;
    // createItem wraps every check in an assertion, so without that class no row of this list
    // could make anything.
    if (!isItemClass(ASSERTION_CLASS))
        return entries;
    for (const BuiltIn& type : CHECK_TYPES) {
        // These type names contain no spaces, so they serve directly as class names.
        if (!isItemClass(type.typeName))
            continue;
        ToolboxEntry entry;
        entry.kind = ToolKind::Check;
        entry.typeName = fromUtf8(type.typeName);
        entry.displayName = type.shownAs;
        entry.className = std::string(type.typeName);
        entry.image = type.image;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Works in two passes: the names are gathered and sorted, then each file is read. Entries are
// appended, never cleared, so each folder's files are sorted among themselves and not merged with
// earlier rows.
void ToolboxCatalog::loadToolFiles(const std::filesystem::path& folder, std::vector<ToolboxEntry>& entries)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // The error_code forms keep a bad folder from throwing. A failed open or step ends the loop,
    // and the files found so far are still read below.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        // A folder named "x.oxt" is passed over, and so is a file whose status cannot be read,
        // since is_regular_file then gives false.
        if (isToolFileName(it->path()) && it->is_regular_file(ignored))
            files.push_back(it->path());
    }
    // A folder that does not exist is an ordinary case and just adds no rows; other listing errors
    // are logged.
    if (error && error != std::errc::no_such_file_or_directory)
        logWarn(log, LISTING_FAILED, fromUtf8(folder.string()), fromUtf8(error.message()));
    // Directory iteration has no specified order, so the sort is what keeps the rows stable
    // between runs.
    std::ranges::sort(files);
    for (const std::filesystem::path& file : files) {
        ToolboxEntry entry;
        entry.kind = ToolKind::ToolFile;
        entry.path = file;
        entry.image = 30;
        const std::wstring shown = fromUtf8(file.string());
        try {
            std::wstring displayName;
            // Read with no document, because the result is only a prototype; createItem later
            // clones it into the document that needs it.
            std::unique_ptr<ScriptItem> item = toolfiles::readToolFile(file, nullptr, displayName);
            entry.className = item->getRuntimeClass().name;
            entry.typeName = displayName;
            // A tool without a display name is shown by its file's stem: "login.oxt" gives
            // "login". typeName stays empty in that case.
            entry.displayName = displayName.empty() ? fromUtf8(file.stem().string()) : displayName;
            // Shared and const, so copies of the entry use one prototype that none of them can
            // change.
            entry.prototype = std::shared_ptr<const ScriptItem>(std::move(item));
        } catch (const InvalidToolTypeError&) {
            // This handler stands before the general one, so a file holding no tool is skipped
            // instead of being listed as damaged.
            logInfo(log, NO_TOOL, shown);
            continue;
        } catch (const std::exception& e) {
            // A non-empty damage text is what isDamaged() tests. The row is still added, named by
            // the full file name with its extension, and has no prototype.
            entry.damage = MiscUtils::getErrorMessage(e);
            entry.typeName = fromUtf8(file.filename().string());
            entry.displayName = entry.typeName;
            logError(log, LOAD_FAILED, shown, entry.damage);
        }
        entries.push_back(std::move(entry));
    }
}

// Chooses the way to make the item by the entry's kind. The caller owns the result and must expect
// null.
std::unique_ptr<ScriptItem> ToolboxCatalog::createItem(const ToolboxEntry& entry, ScriptDocument& document)
{
    switch (entry.kind) {
    case ToolKind::BuiltIn:
        return toolfiles::createTool(document, entry.className);
    case ToolKind::Check: {
        std::unique_ptr<ScriptItem> assertion = toolfiles::createTool(document, ASSERTION_CLASS);
        std::unique_ptr<ScriptItem> check = toolfiles::createTool(document, entry.className);
        // Both halves are needed; if one is missing, the other is released with its unique_ptr.
        if (!assertion || !check)
            return nullptr;
        // addItem takes over the check and returns the placed item, which is not needed here.
        static_cast<void>(assertion->addItem(std::move(check)));
        return assertion;
    }
    case ToolKind::ToolFile: {
        if (entry.isDamaged() || !entry.prototype)
            return nullptr;
        // Cloning leaves the prototype untouched, so one entry can make any number of items.
        std::unique_ptr<ScriptItem> item = entry.prototype->clone(&document);
        // Saved as a reference to the file, found again beside the script or in the tools folder.
        item->setExternalSource(fromUtf8(entry.path.filename().string()));
        return item;
    }
    case ToolKind::CustomTool: {
        // The toolbox is searched at each use, so the clone follows the tool's current state. A
        // document without a toolbox and a name not found both end in null.
        auto* toolbox = document.find<CustomToolbox>();
        const Custom* tool = toolbox
            ? toolbox->findToolInList(
                entry.toolbox == ToolCategory::Check ? ToolboxKind::Check : ToolboxKind::Tool, entry.toolName)
            : nullptr;
        return tool ? tool->clone(&document) : nullptr;
    }
    case ToolKind::ScriptTool: {
        auto item = std::make_unique<WSHItem>(&document, entry.scriptName);
        item->setScriptText(entry.scriptText);
        return item;
    }
    // The chooser leaves the switch and gets the null below, since its file is not known yet.
    case ToolKind::ExternalChooser:
        break;
    }
    return nullptr;
}

// Unlike a listed tool file, the file is read straight into the document with no prototype or
// clone, and the source is the path as given, not just the file name. Read errors pass to the
// caller.
std::unique_ptr<ScriptItem> ToolboxCatalog::readExternalTool(
    const std::filesystem::path& path, ScriptDocument& document)
{
    std::wstring displayName;
    std::unique_ptr<ScriptItem> item = toolfiles::readToolFile(path, &document, displayName);
    item->setExternalSource(fromUtf8(path.string()));
    return item;
}

} // namespace ostrel
