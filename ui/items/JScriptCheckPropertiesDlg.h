#pragma once
// The page of a JScript check: the frame the script runs in (top, a named one, all) and the
// script in a source editor whose completions come from the active browser. GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

class QRadioButton;

namespace ostrel {

class CFrameSelectComboBox;
class CScintillaWnd;
class JScriptCheck;

class JScriptCheckPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 420;
    static constexpr int FRAME_COMBO_ID = 1386;
    static constexpr int EDITOR_ID = 1431;

    // `check` must outlive the page.
    JScriptCheckPropertiesDlg(JScriptCheck& check, QWidget* parent = nullptr);
    ~JScriptCheckPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    JScriptCheck& m_check;
    QRadioButton* m_frameTypes[3] {};
    CFrameSelectComboBox* m_frame = nullptr;
    CScintillaWnd* m_editor = nullptr;
};

} // namespace ostrel
