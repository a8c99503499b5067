#pragma once
// The document's two toolboxes of custom tools ("tool" and "check"): Custom items without a
// document, read on first use from the cache files of the tools folder ("toolcache.olt",
// "checkcache.olt": a count, then that many archived objects) and written back after every
// change. The toolbox lists follow them through `changed`. Document thread only.

#include "core/engine/CustomToolbox.h"
#include "core/model/LazySignal.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class Custom;
class ScriptDocument;

class DocumentToolboxes : public CustomToolbox {
public:
    using Toolbox = std::vector<std::unique_ptr<Custom>>;
    // Shows a failure to the user (the document's message box by default).
    using ErrorReporter = std::function<void(const std::wstring& message)>;

    explicit DocumentToolboxes(ScriptDocument& document);
    ~DocumentToolboxes() override;

    // Loads first when needed.
    [[nodiscard]] Toolbox& getToolbox(ToolboxKind kind);
    [[nodiscard]] Toolbox& getTools() { return getToolbox(ToolboxKind::Tool); }
    // As it is: not loaded first.
    [[nodiscard]] Toolbox& getChecks() { return m_checks; }
    [[nodiscard]] Custom* findToolInList(ToolboxKind kind, std::wstring_view name) override;
    // In the tools, then in the checks.
    [[nodiscard]] Custom* findTool(std::wstring_view name);
    void addTool(ToolboxKind kind, std::unique_ptr<Custom> tool) override;
    void removeTool(ToolboxKind kind, std::wstring_view name);
    void loadToolboxes();
    void saveToolboxes();
    // Every Custom item of the script takes its tool's newer content; the views are refreshed.
    void refreshCustomItems();
    // The toolboxes are read again on next use (a reset of the document).
    void forget();
    // Tells the lists that the toolboxes changed.
    void notifyChanged() { changed(); }

    [[nodiscard]] static std::filesystem::path cacheFile(ToolboxKind kind);
    // Where an older version kept that cache: in the installation folder.
    [[nodiscard]] static std::filesystem::path legacyCacheFile(ToolboxKind kind);
    void setErrorReporter(ErrorReporter reporter) { m_reportError = std::move(reporter); }

    // Made when a list follows it: a load-test session's copy of the document has none.
    LazySignal<void()> changed;

private:
    void loadToolbox(Toolbox& list, ToolboxKind kind);
    // A cache left in the installation folder by an older version, copied to the tools folder
    // when that has none that can be read (never replacing a file there).
    static void copyLegacyCache(ToolboxKind kind);
    void saveToolbox(const Toolbox& list, ToolboxKind kind);
    void reportError(const std::wstring& message);

    ScriptDocument& m_document;
    Toolbox m_tools;
    Toolbox m_checks;
    bool m_loaded = false;
    bool m_refreshing = false;
    ErrorReporter m_reportError;
};

} // namespace ostrel
