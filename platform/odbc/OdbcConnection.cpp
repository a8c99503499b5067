#include "platform/odbc/OdbcConnection.h"

#include "base/LoadableModule.h"
#include "platform/odbc/OdbcModule.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>

namespace ostrel::odbc {

namespace {

constexpr std::wstring_view MASK = L"********";

const OdbcFunctions& odbcModule()
{
    static const OdbcFunctions& module = loadModule<OdbcFunctions>(ODBC_MODULE_FILE, ODBC_MODULE_ENTRY);
    return module;
}

} // namespace

struct Connection::Impl {
    std::shared_ptr<DriverConnection> driver;
    std::wstring completed;
};

Connection::Connection(const std::wstring& connectString)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->driver = odbcModule().connect(connectString, m_impl->completed);
}

Connection::~Connection() = default;

const std::wstring& Connection::getCompletedConnectString() const { return m_impl->completed; }

ResultSet Connection::query(const std::wstring& sql, const std::vector<std::wstring>& parameters)
{
    return odbcModule().query(*m_impl->driver, sql, parameters);
}

std::vector<std::wstring> Connection::tables() { return odbcModule().tables(*m_impl->driver); }

std::vector<std::wstring> dataSourceNames() { return odbcModule().dataSourceNames(); }

std::wstring replacePasswords(std::wstring_view connectString,
    const std::function<std::optional<std::wstring>(std::wstring_view value)>& replacement)
{
    std::wstring out;
    std::size_t start = 0;
    while (start <= connectString.size()) {
        std::size_t end = connectString.find(L';', start);
        if (end == std::wstring_view::npos)
            end = connectString.size();
        std::wstring_view pair = connectString.substr(start, end - start);
        const std::size_t equals = pair.find(L'=');
        std::wstring key(pair.substr(0, equals == std::wstring_view::npos ? pair.size() : equals));
        std::transform(key.begin(), key.end(), key.begin(), [](wchar_t c) { return std::towupper(c); });
        key.erase(0, key.find_first_not_of(L' '));
        key.erase(key.find_last_not_of(L' ') + 1);
        std::optional<std::wstring> replaced;
        if (equals != std::wstring_view::npos && (key == L"PWD" || key == L"PASSWORD"))
            replaced = replacement(pair.substr(equals + 1));
        if (replaced)
            out.append(pair.substr(0, equals + 1)).append(*replaced);
        else
            out.append(pair);
        if (end < connectString.size())
            out.push_back(L';');
        start = end + 1;
    }
    return out;
}

std::wstring maskConnectString(std::wstring_view connectString)
{
    return replacePasswords(connectString, [](std::wstring_view) { return std::wstring(MASK); });
}

std::wstring dateText(int year, int month, int day) { return format(L"%d/%d/%d", month, day, year); }

std::wstring timeText(int hour, int minute, int second)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"%02d:%02d:%02d", hour, minute, second);
    return text;
}

} // namespace ostrel::odbc
