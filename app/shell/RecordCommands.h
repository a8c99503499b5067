#pragma once
// The record side of the program's document: the record modes (requests or navigations), the
// keys that force navigations, and what the Recording state and the recorders need of the
// document (it implements RecordingHost for them). The document owns one and delegates its record
// operations here. Runs on the document's thread.

#include "app/browserhost/RecordingHost.h"

#include <functional>
#include <vector>

namespace ostrel {

class COstrelDoc;
class Step;

class RecordCommands : public RecordingHost {
public:
    // True while the keys that force navigation recording (Ctrl and Alt) are held down.
    using KeyboardQuery = std::function<bool()>;

    explicit RecordCommands(COstrelDoc& document)
        : m_document(document)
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
    COstrelDoc& m_document;
    std::vector<int> m_recordModeStack;
    KeyboardQuery m_keyboardQuery;
};

} // namespace ostrel
