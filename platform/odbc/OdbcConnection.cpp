/*
 * Passes connections, queries and data source look-ups to a function table from a loadable ODBC
 * module, and works on connect strings itself. Reading a string for its login and rebuilding it
 * with a new one both go through one parser, which yields pairs with upper-case keys and unbraced
 * values; the writer braces values again where needed. Replacing passwords goes over the raw text
 * instead, so that the other pairs keep their spelling. The module is loaded by the first call
 * that needs it; the text functions do without it, except that a login missing from the string is
 * looked up in the data source's settings.
 */
#include "platform/odbc/OdbcConnection.h"

#include "base/LoadableModule.h"
#include "platform/odbc/OdbcModule.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>

namespace ostrel::odbc {

namespace {

constexpr std::wstring_view MASK = L"********";

// The static local makes the first caller load the module, once even when threads arrive together.
// If loading throws, nothing is stored and the next call tries again.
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
    // Impl already exists here, so connect gets a string that lives as long as the connection
    // does.
    m_impl->driver = odbcModule().connect(connectString, m_impl->completed);
}

Connection::~Connection() = default;

// Refers to the string inside Impl: copy it if it must outlast the connection.
const std::wstring& Connection::getCompletedConnectString() const { return m_impl->completed; }

ResultSet Connection::query(const std::wstring& sql, const std::vector<std::wstring>& parameters)
{
    return odbcModule().query(*m_impl->driver, sql, parameters);
}

std::vector<std::wstring> Connection::tables() { return odbcModule().tables(*m_impl->driver); }

std::vector<std::wstring> dataSourceNames() { return odbcModule().dataSourceNames(); }

std::wstring dataSourceSetting(const std::wstring& dataSource, const std::wstring& key)
{
    return odbcModule().dataSourceSetting(dataSource, key);
}

namespace {

struct Attribute {
    std::wstring key; // upper case, without surrounding blanks
    std::wstring value; // without its braces
};

// Strips blanks only, not tabs or line ends. Text that is empty or all blanks gives an empty
// string; without that early return, substr would be asked to start at npos and throw.
std::wstring trimmed(std::wstring_view text)
{
    const std::size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring_view::npos)
        return {};
    return std::wstring(text.substr(first, text.find_last_not_of(L' ') + 1 - first));
}

// The "key=value" pairs of a connect string, in order; a braced value may hold ";" ("}}" is one "}").
std::vector<Attribute> attributesOf(std::wstring_view text)
{
    std::vector<Attribute> attributes;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t equals = text.find(L'=', at);
        const std::size_t semicolon = text.find(L';', at);
        // Here the next ";" comes before the next "=", or no "=" is left. In "abc;DSN=x" the part
        // "abc" is skipped, so that it does not become part of the key "DSN".
        if (equals == std::wstring_view::npos || (semicolon != std::wstring_view::npos && semicolon < equals)) {
            if (semicolon == std::wstring_view::npos)
                break;
            at = semicolon + 1; // a part without "=" names nothing
            continue;
        }
        Attribute attribute;
        attribute.key = trimmed(text.substr(at, equals - at));
        std::transform(attribute.key.begin(), attribute.key.end(), attribute.key.begin(),
            [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
        std::size_t next = equals + 1;
        while (next < text.size() && text[next] == L' ')
            ++next;
        if (next < text.size() && text[next] == L'{') {
            // Inside braces a single "}" ends the value and a doubled one stands for itself:
            // "{a;b}}c}" gives "a;b}c". With no closing brace the value runs to the end of the
            // text.
            for (++next; next < text.size(); ++next) {
                if (text[next] == L'}') {
                    if (next + 1 < text.size() && text[next + 1] == L'}') {
                        attribute.value.push_back(L'}');
                        ++next;
                        continue;
                    }
                    ++next;
                    break;
                }
                attribute.value.push_back(text[next]);
            }
            // The search starts behind the closing brace, so a ";" within the value does not end
            // the pair. Whatever stands between the brace and that ";" is dropped.
            const std::size_t end = text.find(L';', next);
            at = end == std::wstring_view::npos ? text.size() : end + 1;
        } else {
            const std::size_t end = text.find(L';', equals + 1);
            attribute.value
                = trimmed(text.substr(equals + 1, (end == std::wstring_view::npos ? text.size() : end) - equals - 1));
            at = end == std::wstring_view::npos ? text.size() : end + 1;
        }
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

constexpr std::wstring_view USER_KEYS[] = { L"UID", L"USER", L"USERNAME" };
constexpr std::wstring_view PASSWORD_KEYS[] = { L"PWD", L"PASSWORD" };

// The comparison is exact and the lists are upper case, so the key must come in upper case, as
// attributesOf delivers it.
template <std::size_t N> bool isOneOf(const std::wstring& key, const std::wstring_view (&keys)[N])
{
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// A value that stands for a login part: one a variable was meant to fill but did not counts as none.
bool given(const std::wstring& value) { return !value.empty() && value.find(L"${") == std::wstring::npos; }

// The reverse of how attributesOf reads a value: "a}b" becomes "{a}}b}" and reads back as "a}b".
// Blanks at either end need braces too, since an unbraced value is trimmed when read.
std::wstring attributeValue(std::wstring_view value)
{
    const bool brace = value.find_first_of(L";{}") != std::wstring_view::npos
        || (!value.empty() && (value.front() == L' ' || value.back() == L' '));
    if (!brace)
        return std::wstring(value);
    std::wstring out = L"{";
    for (wchar_t c : value) {
        out.push_back(c);
        if (c == L'}')
            out.push_back(L'}');
    }
    return out + L"}";
}

} // namespace

// A login key counts as declared even when its value is empty or still holds "${".
// "DSN=x;UID=${NAME};PWD=p" therefore needs a user but no password, unless the settings of x
// supply the user.
LoginNeed missingLogin(std::wstring_view connectString)
{
    bool declared = false, hasUser = false, hasPassword = false;
    LoginNeed need;
    const auto note = [&](const std::wstring& key, const std::wstring& value) {
        if (isOneOf(key, USER_KEYS)) {
            declared = true;
            // The first usable name wins, and the connect string is noted before the data source:
            // with UID=ann in the string and UID=bob in the source, userName stays "ann".
            if (given(value) && !hasUser) {
                hasUser = true;
                need.userName = value;
            }
        } else if (isOneOf(key, PASSWORD_KEYS)) {
            declared = true;
            hasPassword = hasPassword || given(value);
        }
    };
    std::wstring dataSource;
    if (connectString.find(L'=') == std::wstring_view::npos)
        dataSource = trimmed(connectString); // a bare data source name
    for (const Attribute& attribute : attributesOf(connectString)) {
        note(attribute.key, attribute.value);
        if (attribute.key == L"DSN")
            dataSource = attribute.value;
    }
    // The data source's own settings complete what the string leaves out.
    if (!dataSource.empty() && (!hasUser || !hasPassword)) {
        // The order of the keys matters: when a source has several of them, a usable UID goes
        // before USER, and USER before USERNAME.
        for (std::wstring_view key : USER_KEYS)
            if (std::wstring value = dataSourceSetting(dataSource, std::wstring(key)); !value.empty())
                note(std::wstring(key), value);
        for (std::wstring_view key : PASSWORD_KEYS)
            if (std::wstring value = dataSourceSetting(dataSource, std::wstring(key)); !value.empty())
                note(std::wstring(key), value);
    }
    // When neither the string nor the source mentions a login key, nothing is asked for and need
    // stays as it was built.
    if (declared) {
        need.user = !hasUser;
        need.password = !hasPassword;
    }
    return need;
}

// Old login pairs are dropped under all their spellings before the new ones go at the end.
// "dsn=x;User=a;Password=b" with ann and p;q becomes "DSN=x;UID=ann;PWD={p;q}". Parts without "="
// are lost, and an empty string gives the login alone.
std::wstring withLogin(std::wstring_view connectString, std::wstring_view user, std::wstring_view password)
{
    std::wstring out;
    if (connectString.find(L'=') == std::wstring_view::npos && !trimmed(connectString).empty())
        out = L"DSN=" + trimmed(connectString);
    else
        for (const Attribute& attribute : attributesOf(connectString))
            if (!isOneOf(attribute.key, USER_KEYS) && !isOneOf(attribute.key, PASSWORD_KEYS))
                out += attribute.key + L"=" + attributeValue(attribute.value) + L";";
    if (!out.empty() && out.back() != L';')
        out += L";";
    return out + L"UID=" + attributeValue(user) + L";PWD=" + attributeValue(password);
}

// The callback gets the text behind "=" untrimmed, even when it is empty. What it returns goes in
// as it stands, so it must bring any braces it needs; nullopt leaves the pair unchanged.
std::wstring replacePasswords(std::wstring_view connectString,
    const std::function<std::optional<std::wstring>(std::wstring_view value)>& replacement)
{
    std::wstring out;
    std::size_t start = 0;
    // "<=" lets an empty last part through after a closing ";". It adds nothing, and start then
    // moves past the size, which ends the loop.
    while (start <= connectString.size()) {
        std::size_t end = connectString.find(L';', start);
        if (end == std::wstring_view::npos)
            end = connectString.size();
        std::wstring_view pair = connectString.substr(start, end - start);
        const std::size_t equals = pair.find(L'=');
        std::wstring key(pair.substr(0, equals == std::wstring_view::npos ? pair.size() : equals));
        std::transform(key.begin(), key.end(), key.begin(), [](wchar_t c) { return std::towupper(c); });
        // For a key of blanks alone, the first erase gets npos as its count and empties it; the
        // second then erases from npos + 1, which is 0, and is harmless.
        key.erase(0, key.find_first_not_of(L' '));
        key.erase(key.find_last_not_of(L' ') + 1);
        std::optional<std::wstring> replaced;
        if (equals != std::wstring_view::npos && (key == L"PWD" || key == L"PASSWORD"))
            replaced = replacement(pair.substr(equals + 1));
        // Only the copy in key was trimmed and put in upper case. The output takes the pair's own
        // text up to "=", so " pwd =old" masked gives " pwd =********".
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

// Month first and without padding: 2024, 3, 7 gives "3/7/2024".
std::wstring dateText(int year, int month, int day) { return format(L"%d/%d/%d", month, day, year); }

// Expects parts in clock range: 9, 5, 7 gives "09:05:07", whose eight characters and terminator
// fit the buffer.
std::wstring timeText(int hour, int minute, int second)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"%02d:%02d:%02d", hour, minute, second);
    return text;
}

} // namespace ostrel::odbc
