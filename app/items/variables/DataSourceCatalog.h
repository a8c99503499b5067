#pragma once
// What the data-source choosers ask of the machine's ODBC set-up: the data source names, whether
// a name opens (and the connect string the driver completes for it), and a source's tables. A
// source that cannot be opened is shown to the user through the message path and answers
// nothing. Calls block until the driver answers; GUI thread (they may show a message).

#include <optional>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class DataSourceCatalog {
public:
    // "Unable to open data source %s", with the name or the connect string (password masked).
    static constexpr std::wstring_view OPEN_FAILED = L"Unable to open data source %s";

    // User and system data source names, in the driver manager's order.
    [[nodiscard]] static std::vector<std::wstring> dataSourceNames();
    // The connect string that reaches the data source of that name.
    [[nodiscard]] static std::wstring connectStringOf(const std::wstring& dataSourceName);
    // Connects to the named data source: the driver's complete connect string, or nothing after
    // the message when it does not open.
    [[nodiscard]] static std::optional<std::wstring> open(const std::wstring& dataSourceName);
    // The tables of the source the connect string reaches, in catalogue order, or nothing after
    // the message when it does not open.
    [[nodiscard]] static std::optional<std::vector<std::wstring>> tables(const std::wstring& connectString);

    static log4cpp::Category& log;
};

} // namespace ostrel
