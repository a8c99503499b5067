#pragma once
// Two small dialogs: the one shown when a script was saved by a newer version of the program, and
// the one that sets one style property of a page element. GUI thread only.

#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;

namespace ostrel {

// "Upgrade Required": OK means "Try to Open Script Anyway", Cancel "Abort". "Download New
// Version" opens string 1003 when the string table has an http(s) address there.
class UpgradeRequiredDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr std::wstring_view TEXT
        = L"The script file you are trying to open was saved by a newer version of Ostrel.\r\n\r\nIn order to "
          L"open this script you may need to update your Ostrel version.";

    UpgradeRequiredDlg(long documentVersion, long programVersion, QWidget* parent = nullptr);
    [[nodiscard]] QString getDocumentVersionText() const;
    [[nodiscard]] QString getProgramVersionText() const;
};

// "Set Property": Apply sets the element's style property to the typed value at once (and stays
// open), OK sets it and closes, Cancel closes without setting it again. The setter may throw
// GenericException when the page refuses the value: the dialog shows that and stays open.
class CSetStyleDlg : public QDialog {
    Q_OBJECT
public:
    using Setter = std::function<void(const std::wstring& name, const std::wstring& value)>;

    CSetStyleDlg(Setter setter, const std::wstring& propertyName, const std::wstring& value, QWidget* parent = nullptr);
    // What the element's property was last set to by this dialog: the value it opened with when
    // nothing was applied. A value typed and then cancelled is not reported as the element's.
    [[nodiscard]] const std::wstring& getValue() const { return m_applied; }
    bool apply();

    void accept() override;

private:
    Setter m_setter;
    std::wstring m_name;
    std::wstring m_applied;
    QLineEdit* m_value;
};

} // namespace ostrel
