#pragma once
// The "Save Properties" page of save and e-mail items: what to save (an expression, a browser
// frame's content, or the script in one of the formats), where (a file or e-mail recipients), the
// style sheet and the options. Choosing a format changes the file name's extension; a script
// sent by mail always goes as an attachment. The values reach the item on OK only. GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

#include <array>
#include <string_view>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ostrel {

class SaveItem;

class SaveItemPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 219;
    // Control ids.
    static constexpr std::array<int, 3> WHAT_IDS { 1093, 1127, 1094 };
    static constexpr int EXPRESSION_ID = 1098;
    static constexpr int FRAME_ID = 1377;
    static constexpr int FORMAT_ID = 1096;
    static constexpr std::array<int, 2> DESTINATION_IDS { 1273, 1284 };
    static constexpr int FILE_ID = 1115;
    static constexpr int BROWSE_FILE_ID = 1129;
    static constexpr int EMAIL_TO_ID = 1329;
    static constexpr int EMAIL_CC_ID = 1330;
    static constexpr int SUBJECT_ID = 1331;
    static constexpr int STYLE_SHEET_ID = 1116;
    static constexpr int BROWSE_STYLE_SHEET_ID = 1130;
    static constexpr int SHOW_SAVED_ID = 1279;
    static constexpr int EXPORT_IMAGES_ID = 1275;
    static constexpr int INCLUDE_CONTENT_ID = 1297;
    static constexpr int APPEND_ID = 1360;
    static constexpr int ATTACHMENT_ID = 1372;
    static constexpr std::wstring_view NO_FILE_TEXT = L"Please enter a file name to save to!";
    static constexpr std::wstring_view NO_RECIPIENT_TEXT = L"Please enter an email address to send to!";

    // `item` must outlive the page.
    SaveItemPropertiesDlg(SaveItem& item, QWidget* parent = nullptr);
    ~SaveItemPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onKillActive() override;
    bool onApply() override;

private:
    // 0 expression, 1 browser content, 2 script or report: the order of the radio buttons.
    [[nodiscard]] int whatToSave() const;
    [[nodiscard]] bool byMail() const;
    void updateControls();
    void changeExtension(const QString& extension);
    void saveExpression();
    void saveBrowserContent();
    void formatChanged(const QString& previous);
    void browse(QLineEdit& edit, const QString& extension);

    SaveItem& m_item;
    std::array<QRadioButton*, 3> m_what {};
    QLineEdit* m_expression = nullptr;
    QLineEdit* m_frame = nullptr;
    QComboBox* m_format = nullptr;
    std::array<QRadioButton*, 2> m_destination {};
    QLineEdit* m_file = nullptr;
    QPushButton* m_browseFile = nullptr;
    QLineEdit* m_emailTo = nullptr;
    QLineEdit* m_emailCC = nullptr;
    QLineEdit* m_subject = nullptr;
    QLineEdit* m_styleSheet = nullptr;
    QPushButton* m_browseStyleSheet = nullptr;
    QCheckBox* m_showSaved = nullptr;
    QCheckBox* m_exportImages = nullptr;
    QCheckBox* m_includeContent = nullptr;
    QCheckBox* m_append = nullptr;
    QCheckBox* m_attachment = nullptr;
    QString m_currentFormat;
    QString m_currentExtension = QStringLiteral(".txt");
    bool m_chosenAttachment = false;
};

} // namespace ostrel
