#pragma once
// The "Form Part Properties" page: the part's header lines and its content, typed in the script
// or read from a file when the request plays. The content of an uploaded binary file cannot be
// shown as text: the page says so and leaves those bytes as they are unless cleared. GUI thread
// only.

#include "app/items/http/HttpPartHandlers.h"
#include "ui/toolkit/CBasePropertyPage.h"

#include <string>
#include <string_view>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace ostrel {

class FormPartItem;

class FormPartPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = FormPartItemHandler::DESCRIPTION.pageId;
    static constexpr std::wstring_view NO_SOURCE_FILE_TEXT
        = L"Please enter a value for the Source File for the content to be sent.";

    // `part` must outlive the page.
    FormPartPropertiesDlg(FormPartItem& part, QWidget* parent = nullptr);
    ~FormPartPropertiesDlg() override;

    // A file upload ("filename=" and a quote in the headers) whose content holds a NUL byte or
    // one with the high bit set.
    [[nodiscard]] static bool isBinary(const std::wstring& headers, const std::string& content);
    // Empties the content (the "Clear Contents" link).
    void clearContent();

protected:
    bool onInitDialog() override;
    bool onKillActive() override;
    bool onApply() override;

private:
    void updateControls();

    FormPartItem& m_part;
    bool m_binary = false;
    QPlainTextEdit* m_headers = nullptr;
    QPlainTextEdit* m_content = nullptr;
    QCheckBox* m_substitute = nullptr;
    QRadioButton* m_fromScript = nullptr;
    QRadioButton* m_fromFile = nullptr;
    QLineEdit* m_file = nullptr;
    QPushButton* m_browse = nullptr;
};

} // namespace ostrel
