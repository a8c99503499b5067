#pragma once
// "Data Source Login": asks for the user and password a database connection lacks (the user
// field filled with the user the source names, the password masked). What is typed is handed
// to the one connection and kept nowhere else.

#include "app/items/variables/OdbcLogin.h"

#include <QDialog>

#include <optional>
#include <string>

class QLineEdit;

namespace ostrel {

class OdbcLoginDlg : public QDialog {
    Q_OBJECT
public:
    OdbcLoginDlg(const std::wstring& shownSource, const odbc::LoginNeed& need, QWidget* parent = nullptr);

    [[nodiscard]] OdbcLogin::Given given() const;

    // The prompt the desktop program installs: the dialog over the active window, on the GUI
    // thread (a caller on another thread waits for the answer).
    [[nodiscard]] static std::optional<OdbcLogin::Given> ask(
        const std::wstring& shownSource, const odbc::LoginNeed& need);

private:
    QLineEdit* m_user;
    QLineEdit* m_password;
};

} // namespace ostrel
