#pragma once
// The record side of the program's document: the record modes (requests or navigations), the
// keys that force navigations, and what the Recording state and the recorders need of the
// document (it implements RecordingHost for them). The document owns one and delegates its record
// operations here; the part reaches the document through the parts and hooks it is given. Runs on
// the document's thread.

#include "app/browserhost/RecordingHost.h"

#include <functional>
#include <vector>

namespace ostrel {

class DocumentBrowsers;
class PlayCommands;
class SaveHost;
class Step;
class VariableHost;

class RecordCommands : public RecordingHost {
public:
    // True while the keys that force navigation recording (Ctrl and Alt) are held down.
    using KeyboardQuery = std::function<bool()>;

    // What the part works with, all of the document and outliving the part: its play side (the
    // current step is the recording step), its browsers, its modified flag, its variables, its
    // browse signals and the hook that makes the tree views forget an item (may be empty).
    struct Parts {
        PlayCommands& play;
        DocumentBrowsers& browsers;
        SaveHost& saving;
        VariableHost& variables;
        BrowseSignal& newBrowse;
        BrowseSignal& passiveNavigation;
        const std::function<void(ScriptItem& item)>& itemForgetter;
    };

    explicit RecordCommands(const Parts& parts)
        : m_parts(parts)
    {
    }

    void setKeyboardQuery(KeyboardQuery query) { m_keyboardQuery = std::move(query); }

    // Record modes: 1 on top means navigations are recorded instead of requests.
    void pushRecordMode(int mode) { m_recordModeStack.push_back(mode); }
    void popRecordMode();
    void setRecordMode(bool navigations);
    // The mode the stack chose, whatever keys are held.
    [[nodiscard]] bool isNavigationRecordModeChosen() const
    {
        return !m_recordModeStack.empty() && m_recordModeStack.back() == 1;
    }

    // --- RecordingHost ---
    [[nodiscard]] BrowseSignal& getNewBrowseSignal() override;
    [[nodiscard]] BrowseSignal& getPassiveNavigationSignal() override;
    [[nodiscard]] Step* getRecordingStep() override;
    [[nodiscard]] bool isNavigationRecordMode() const override;
    [[nodiscard]] bool areRecordKeysHeld() const override { return m_keyboardQuery && m_keyboardQuery(); }
    void resetBrowsers() override;
    void forgetItem(ScriptItem& item) override;
    void setModifiedFlag(bool modified = true) override;
    void updateAutomaticVariables() override;
    [[nodiscard]] LoadedFormStates& getLoadedFormStates() override;

private:
    Parts m_parts;
    std::vector<int> m_recordModeStack;
    KeyboardQuery m_keyboardQuery;
};

} // namespace ostrel
