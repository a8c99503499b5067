#pragma once
// What item handlers ask of the program around the tree: the items the user marked for comparison,
// the annotation setting, the quit flag, the system's text colour and how an internal error
// reaches the user. The interactive program answers from its document, settings and windows;
// DefaultHandlerHost answers for windowless trees (background sessions, ostrun, tests).

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ostrel {

class Playable;
class PropertySheetHost;
class ResponseViewHost;
class SaveToolHost;
class ScriptItem;

// A colour as 0x00BBGGRR.
using Colour = std::uint32_t;
[[nodiscard]] constexpr Colour rgb(unsigned red, unsigned green, unsigned blue)
{
    return static_cast<Colour>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

// Whether a location to watch is a URL whose local file is looked up first, or a file already.
enum class FindSource { No, Yes };

class HandlerHost {
public:
    virtual ~HandlerHost() = default;
    // The item was marked with Ctrl+click (its node is drawn grey).
    [[nodiscard]] virtual bool isSelected(long itemId) const = 0;
    // The marked items in the order they were marked.
    [[nodiscard]] virtual std::vector<long> getSelectedItemIds() const { return {}; }
    // The setting "Script Tree Annotations": summary overlays on nodes.
    [[nodiscard]] virtual bool getAnnotationsEnabled() const = 0;
    // The application started to exit: the tree does no view work then.
    [[nodiscard]] virtual bool isQuitting() const = 0;
    [[nodiscard]] virtual Colour getWindowTextColour() const = 0;
    // The document watches the item's source file.
    [[nodiscard]] virtual bool isSourceMonitored(long itemId) const = 0;
    // The id of the step that recording adds to (0: none).
    [[nodiscard]] virtual long getCurrentStepId() const = 0;
    // An internal fault the user should report (the program shows it in a message box).
    virtual void reportBug(const std::wstring& message) = 0;
    // Shows the property sheets; null where there are no windows (no sheet is shown then).
    [[nodiscard]] virtual PropertySheetHost* getSheetHost() const { return nullptr; }
    // Asks what Save as Tool needs; null where there are no windows (no tool is saved then).
    [[nodiscard]] virtual SaveToolHost* getSaveToolHost() const { return nullptr; }
    // Shows recorded responses (editor, browser, diff); null where there are no windows.
    [[nodiscard]] virtual ResponseViewHost* getResponseViewHost() const { return nullptr; }

    // What the item commands change beyond the script itself. Windowless trees have no saved
    // state, responses kept apart from the script or speaker: they do nothing there.
    // Marks the document as changed since it was last saved.
    virtual void setDocumentModified() { }
    // Removes the recorded responses of the item's subtree from the document.
    virtual void removeResponses(ScriptItem& /*item*/) { }
    // The short warning sound of a refused command or drop.
    virtual void beep() { }
    // The item whose end ends the next play (0: play goes on past it).
    virtual void setPlayScope(long /*itemId*/) { }
    // Opens the local file behind the page at `url` in the user's editor, asking for it when it
    // is not found by itself (the item remembers the answer).
    virtual void editSource(Playable& /*item*/, const std::wstring& /*url*/) { }
    // The local file behind the page at `url`, looked up without asking the user or remembering
    // it; empty when none is found.
    [[nodiscard]] virtual std::wstring findSourceFile(Playable& /*item*/, const std::wstring& /*url*/) { return {}; }
    // Plays the item whenever the file at `location` changes (with FindSource::Yes the location is
    // a URL whose file is looked up first, asking the user when needed; nothing is watched when
    // none is found). A second file of the same item adds to what is watched.
    virtual void monitorSource(Playable& /*item*/, const std::wstring& /*location*/, FindSource /*find*/) { }
    // Stops watching every file of the item.
    virtual void stopMonitoringSource(long /*itemId*/) { }
};

class DefaultHandlerHost : public HandlerHost {
public:
    [[nodiscard]] bool isSelected(long itemId) const override { return selected.contains(itemId); }
    [[nodiscard]] std::vector<long> getSelectedItemIds() const override { return { selected.begin(), selected.end() }; }
    [[nodiscard]] bool getAnnotationsEnabled() const override { return annotations; }
    [[nodiscard]] bool isQuitting() const override { return quitting; }
    [[nodiscard]] Colour getWindowTextColour() const override { return rgb(0, 0, 0); }
    [[nodiscard]] bool isSourceMonitored(long itemId) const override { return monitored.contains(itemId); }
    [[nodiscard]] long getCurrentStepId() const override { return currentStep; }
    // Logged as an error: there is nobody to show it to.
    void reportBug(const std::wstring& message) override;
    [[nodiscard]] PropertySheetHost* getSheetHost() const override { return sheetHost; }
    [[nodiscard]] SaveToolHost* getSaveToolHost() const override { return saveToolHost; }
    [[nodiscard]] ResponseViewHost* getResponseViewHost() const override { return responseViewHost; }
    void setDocumentModified() override { ++modifiedCount; }
    void removeResponses(ScriptItem& item) override;
    void beep() override { ++beeps; }
    void setPlayScope(long itemId) override { playScope = itemId; }
    void editSource(Playable& /*item*/, const std::wstring& url) override { sourcesEdited.push_back(url); }
    // From `sourceFiles`; unknown URLs have no file.
    [[nodiscard]] std::wstring findSourceFile(Playable& item, const std::wstring& url) override;
    // Records the file watched (a URL through `sourceFiles`) and marks the item monitored.
    void monitorSource(Playable& item, const std::wstring& location, FindSource find) override;
    void stopMonitoringSource(long itemId) override;

    std::set<long> selected;
    std::set<long> monitored;
    long currentStep = 0;
    bool annotations = true;
    bool quitting = false;
    PropertySheetHost* sheetHost = nullptr; // not owned
    SaveToolHost* saveToolHost = nullptr; // not owned
    ResponseViewHost* responseViewHost = nullptr; // not owned
    // What the item commands asked of the host, for callers that act on it or check it.
    int modifiedCount = 0;
    int beeps = 0;
    long playScope = -1; // -1: never set
    std::vector<long> responsesRemoved;
    std::vector<std::wstring> sourcesEdited;
    std::map<std::wstring, std::wstring> sourceFiles; // URL -> the local file behind it
    std::map<long, std::vector<std::wstring>> monitoredFiles; // item id -> files watched, in call order
};

} // namespace ostrel
