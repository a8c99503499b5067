#pragma once
// One connection to an ODBC data source through the driver manager, and what the data sources of
// scripts need of it: a statement's rows as text, the names of the machine's data sources and of
// a source's tables. Values that come from outside (pages, files, other rows) travel as bound
// parameters and never become part of a statement's text.
//
// A connection belongs to one thread at a time; calls block until the driver answers. Failures
// throw OdbcError with the driver's diagnostics; a password in a connect string never appears in
// a message.

#include "base/GenericException.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::odbc {

class OdbcError : public GenericException {
public:
    using GenericException::GenericException;
};

// Every row of a result, each value as text; a NULL column is nullopt.
struct ResultSet {
    std::vector<std::wstring> columns;
    std::vector<std::vector<std::optional<std::wstring>>> rows;
};

class Connection {
public:
    // Connects without prompting (nothing can ask the user here). A text without "=" is a data
    // source's bare name, as older scripts store the source they attached: it connects as
    // "DSN=<name>". Throws OdbcError.
    explicit Connection(const std::wstring& connectString);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Runs the statement with the parameters bound, in order, to its "?" markers as text, and
    // reads every row. A statement that yields no result set gives no columns. Throws OdbcError.
    [[nodiscard]] ResultSet query(const std::wstring& sql, const std::vector<std::wstring>& parameters = {});
    // The names of the source's tables, in catalogue order.
    [[nodiscard]] std::vector<std::wstring> tables();
    // The connect string as the driver completed it from the one given (a data source name
    // expanded into its settings); it may hold the data source's password.
    [[nodiscard]] const std::wstring& getCompletedConnectString() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// User and system data source names, in the driver manager's order.
[[nodiscard]] std::vector<std::wstring> dataSourceNames();

// A setting of the data source of that name as the ODBC configuration keeps it (odbc.ini of the
// user, then of the system); empty when it has none.
[[nodiscard]] std::wstring dataSourceSetting(const std::wstring& dataSource, const std::wstring& key);

// What a connection's login lacks. A connect string declares a login when it, or the settings of
// the data source it names, hold a user key (UID, USER, USERNAME) or a password key (PWD,
// PASSWORD); a part of a declared login is missing when no such key holds a value (a variable
// reference left unexpanded counts as none). Without a declared login nothing is missing.
struct LoginNeed {
    bool user = false;
    bool password = false;
    std::wstring userName; // the user the string or the data source names, when it names one

    [[nodiscard]] bool any() const { return user || password; }
};
[[nodiscard]] LoginNeed missingLogin(std::wstring_view connectString);
// The connect string with its user and password keys set to these values (a value holding ";",
// "{" or "}" or blanks at an end is braced), each key added at the end when it has none.
[[nodiscard]] std::wstring withLogin(
    std::wstring_view connectString, std::wstring_view user, std::wstring_view password);

// The connect string with the value of every PWD or PASSWORD key (case and surrounding blanks
// ignored) replaced by what `replacement` makes of it; a value it answers nothing for stays.
[[nodiscard]] std::wstring replacePasswords(std::wstring_view connectString,
    const std::function<std::optional<std::wstring>(std::wstring_view value)>& replacement);
// The connect string with the value of every PWD or PASSWORD key replaced by "********".
[[nodiscard]] std::wstring maskConnectString(std::wstring_view connectString);

// How a value of each kind of column reads as text: dates as month/day/year without leading
// zeros, times as HH:MM:SS, floating point as "%f", bits as "True"/"False".
[[nodiscard]] std::wstring dateText(int year, int month, int day);
[[nodiscard]] std::wstring timeText(int hour, int minute, int second);

} // namespace ostrel::odbc
