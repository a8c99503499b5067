#pragma once
// The login a database connection lacks, asked of the user where there is one. ODBC drivers on
// this platform have no prompt of their own: when a connect string (or the data source it names)
// declares a login but leaves its user or password out, the program asks for them itself, through
// the prompt the desktop program installs. A silent or unattended run, or a program without a
// prompt, asks nothing: such a connection fails, naming what is missing. What the user typed goes
// into the connect string of that one connection only; it is never logged.

#include <functional>
#include <optional>
#include <string>

namespace ostrel::odbc {
struct LoginNeed;
}

namespace ostrel::OdbcLogin {

struct Given {
    std::wstring user;
    std::wstring password;
};

// Asks for the login of the source shown (passwords masked); nothing when the user cancelled.
// Called on the thread that connects: an implementation that needs the GUI thread gets there
// itself and blocks the caller until answered.
using Prompt = std::function<std::optional<Given>(const std::wstring& shownSource, const odbc::LoginNeed& need)>;

// Installs the prompt (an empty one removes it).
void setPrompt(Prompt prompt);

// The connect string with what its login lacks filled in, or nothing when the login lacks a part
// and the user could not be asked or cancelled; `failure` then says what is missing.
[[nodiscard]] std::optional<std::wstring> complete(const std::wstring& connectString, std::wstring& failure);

} // namespace ostrel::OdbcLogin
