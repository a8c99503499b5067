#pragma once
// The About box of the Help menu: the program's icon, name, release and build date, what it is
// built on, the logging library's licence notice and a link to the program's web site.
// GUI thread only.

#include <QDialog>

namespace ostrel {

class CWebLink;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* WEB_SITE = "https://www.ostrel.org/";
    static const QString& acknowledgements();
    static const QString& loggingLicenceNotice();
    // The day this program was built, as "Built on <Mmm d yyyy>".
    [[nodiscard]] static QString buildDateText();

    explicit CAboutDlg(QWidget* parent = nullptr);

    [[nodiscard]] CWebLink& webLink() { return *m_link; }

private:
    CWebLink* m_link = nullptr; // owned by the dialog
};

} // namespace ostrel
