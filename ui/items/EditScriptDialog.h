#pragma once
// The "Edit Script..." page of a JScript item: its name, the frame it runs in, whether it may use
// plug-in privileges, and its script, typed in the editor or loaded from a file at every play.
// Test plays a copy of the item with the page's values. GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

#include <string_view>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ostrel {

class CFrameSelectComboBox;
class CScintillaWnd;
class Execute;

class EditScriptDialog : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 183;
    static constexpr int NAME_ID = 1049;
    static constexpr int FRAME_ID = 1152;
    static constexpr int PLUGIN_ID = 1402;
    static constexpr int INLINE_ID = 1094;
    static constexpr int FILE_ID = 1093;
    static constexpr int SOURCE_FILE_ID = 1466;
    static constexpr int BROWSE_ID = 1270;
    static constexpr int TEST_ID = 1074;
    static constexpr int SOURCE_GROUP_ID = 1467;
    static constexpr std::wstring_view NO_SOURCE_FILE
        = L"Please enter a value for the source file to load your script from.";

    // `item` must outlive the page.
    explicit EditScriptDialog(Execute& item, QWidget* parent = nullptr);
    ~EditScriptDialog() override;

    [[nodiscard]] CScintillaWnd* getEditor() const { return m_editor; }

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    void buildControls();
    void updateSourceControls();
    void browse();
    void test();
    [[nodiscard]] int getSourceType() const;
    // The file type needs a file name: false (after the message) when it has none.
    [[nodiscard]] bool checkValues() const;
    // The page's values into an item, in the order the item has always been given them.
    void writeTo(Execute& item) const;

    Execute& m_item;
    QLineEdit* m_name = nullptr;
    CFrameSelectComboBox* m_frame = nullptr;
    QCheckBox* m_plugin = nullptr;
    QRadioButton* m_inline = nullptr;
    QRadioButton* m_file = nullptr;
    QLineEdit* m_sourceFile = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_test = nullptr;
    CScintillaWnd* m_editor = nullptr;
};

} // namespace ostrel
