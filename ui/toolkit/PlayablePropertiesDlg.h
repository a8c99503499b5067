#pragma once
// The "Playing" page of every playable item's sheet: time-out and what follows it, the target
// window, waiting for the page, response recording, quiescence, ignored errors and what follows
// an error. Values reach the item only through apply. GUI thread only.

#include "app/browserhost/JumpActionChoices.h"
#include "ui/toolkit/CBasePropertyPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace ostrel {

class Playable;

class PlayablePropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 237;
    static constexpr unsigned MAX_TIMEOUT_SECONDS = 10000;
    static constexpr unsigned MAX_QUIESCENCE_MS = 30000;

    // `playable` must outlive the page.
    explicit PlayablePropertiesDlg(Playable& playable, QWidget* parent = nullptr);
    ~PlayablePropertiesDlg() override;

    // Sets the target window field (the click item's page calls it after capturing a window).
    void setTargetWindow(const QString& name);

protected:
    bool onInitDialog() override;
    bool onKillActive() override;
    bool onApply() override;

private:
    void updateControls();
    [[nodiscard]] bool waitsForPageAnyway() const;

    Playable& m_playable;
    JumpActionChoices m_choices;
    bool m_recordingDisabledByParent = false;
    QLineEdit* m_timeoutSeconds = nullptr;
    QCheckBox* m_timeoutEnabled = nullptr;
    QComboBox* m_timeoutAction = nullptr;
    QLineEdit* m_targetWindow = nullptr;
    QCheckBox* m_waitForPage = nullptr;
    QCheckBox* m_recordResponses = nullptr;
    QLabel* m_recordingDisabledText = nullptr;
    QLineEdit* m_quiescence = nullptr;
    QCheckBox* m_ignoreErrors = nullptr;
    QLineEdit* m_errorFilter = nullptr;
    QComboBox* m_errorAction = nullptr;
};

} // namespace ostrel
