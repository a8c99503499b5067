/*
 * Does the driver side of a connection through the ODBC driver manager and hands it out as one
 * table of functions. connect opens an environment and a connection inside a DriverConnection, on
 * which query and tables then work, each with a statement of its own that ends with the call. In
 * query, describe picks a Reading for each column and readValue turns each cell into text by it. A
 * failed call's diagnostics become an OdbcError in check, while the two lookups of data sources
 * need no connection and answer failure with an empty result.
 */
#include "platform/odbc/OdbcModule.h"

#include "base/Logging.h"
#include "base/Text.h"

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>

namespace ostrel::odbc {

namespace {
log4cpp::Category& odbcDriverLog = logCategory("OdbcConnection");

// Counted in characters with the terminator, because SQLDescribeColW and SQLDataSourcesW take
// buffer lengths in characters; SQLGetData takes bytes, as TEXT_CHUNK does.
constexpr SQLSMALLINT NAME_CHARS = 256;
// Long texts are read in pieces of this many bytes (the driver reports truncation, 01004).
constexpr SQLLEN TEXT_CHUNK = 4096;

using Utf16 = std::basic_string<SQLWCHAR>;

// Splits a code point above 0xFFFF into a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
// 0xD83D and 0xDE00. The result can be longer than the input, so lengths must be taken from it.
Utf16 toUtf16(std::wstring_view text)
{
    Utf16 out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        auto code = static_cast<char32_t>(c);
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<SQLWCHAR>(0xD800 + (code >> 10)));
            out.push_back(static_cast<SQLWCHAR>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<SQLWCHAR>(code));
        }
    }
    return out;
}

// Joins a surrogate pair into one wchar_t, 32 bits wide on Linux: 0xD83D 0xDE00 becomes 0x1F600.
// Half a pair standing alone is passed on as its own value.
std::wstring fromUtf16(const SQLWCHAR* text, std::size_t length)
{
    std::wstring out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        }
        out.push_back(static_cast<wchar_t>(code));
    }
    return out;
}

std::size_t length16(const SQLWCHAR* text, std::size_t max)
{
    std::size_t n = 0;
    while (n < max && text[n] != 0)
        ++n;
    return n;
}

// The diagnostic records of a handle, "state: text" joined by "; ".
std::wstring diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    // Records count from 1, and the call fails past the last one, which ends the loop. The next
    // ODBC call on the handle discards its records, so this has to run straight after the failure.
    std::wstring all;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, message, 1024, &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        if (!all.empty())
            all += L"; ";
        all += fromUtf16(state, length16(state, 5)) + L": " + fromUtf16(message, length16(message, 1024));
    }
    return all;
}

// SQL_NO_DATA passes, since an ODBC 3 driver answers it to an update or delete that touched no
// row; a caller that must tell it from success, such as the fetch loop in query, tests for it
// first.
void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, std::wstring_view what)
{
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
        return;
    throw OdbcError(L"%s failed: %s", what, handle ? diagnostics(type, handle) : std::wstring(L"no handle"));
}

// One statement handle, freed on every path.
class Statement {
public:
    // A failed allocation leaves its diagnostics on the parent connection, so that handle is
    // asked. The name is qualified because the member check hides the free function.
    explicit Statement(SQLHDBC connection)
    {
        odbc::check(SQLAllocHandle(SQL_HANDLE_STMT, connection, &m_handle), SQL_HANDLE_DBC, connection,
            L"Allocating a statement");
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, m_handle); }
    [[nodiscard]] SQLHSTMT get() const { return m_handle; }
    void check(SQLRETURN rc, std::wstring_view what) const { odbc::check(rc, SQL_HANDLE_STMT, m_handle, what); }

private:
    SQLHSTMT m_handle = SQL_NULL_HSTMT;
};

// Chosen once per column in readingOf and acted on for each value in readValue; a new entry needs
// a case in both.
enum class Reading { Text, Integer, Double, Date, Time, Timestamp, Bit, Binary };

Reading readingOf(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
        return Reading::Integer;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_REAL:
        return Reading::Double;
    // Dates, times and timestamps are accepted by their ODBC 2 and their ODBC 3 codes, as a driver
    // may report either.
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return Reading::Date;
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return Reading::Time;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return Reading::Timestamp;
    case SQL_BIT:
        return Reading::Bit;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return Reading::Binary;
    default: // character, numeric, decimal, big integers, and types the driver names itself
        return Reading::Text;
    }
}

struct Column {
    SQLUSMALLINT number;
    std::wstring name;
    SQLSMALLINT sqlType;
    Reading reading;
};

// Repeated SQLGetData calls on one column continue where the last stopped. With 2-byte units the
// buffer holds 2048, one of them the terminator, so a text of 5000 units arrives as 2047, 2047 and
// 906.
std::optional<std::wstring> readText(const Statement& statement, SQLUSMALLINT number)
{
    std::wstring text;
    std::vector<SQLWCHAR> buffer(static_cast<std::size_t>(TEXT_CHUNK / sizeof(SQLWCHAR)));
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(statement.get(), number, SQL_C_WCHAR, buffer.data(),
            static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &indicator);
        if (rc == SQL_NO_DATA)
            return text;
        statement.check(rc, L"Reading a text column");
        if (indicator == SQL_NULL_DATA)
            return std::nullopt;
        const std::size_t room = buffer.size() - 1;
        // The indicator holds the bytes left before this call, or SQL_NO_TOTAL when the driver
        // cannot say. Comparing it with the room keeps a warning unrelated to truncation from
        // starting another round.
        const bool more = rc == SQL_SUCCESS_WITH_INFO
            && (indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR) > room);
        const std::size_t got = more ? room : static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
        text += fromUtf16(buffer.data(), std::min(got, room));
        if (!more)
            return text;
    }
}

// `T` must be the C type that `cType` names: the driver writes by `cType` alone and the compiler
// cannot check the pair. NULL shows only in the indicator; without that test it would read as
// zero.
template <typename T> std::optional<T> readFixed(const Statement& statement, SQLUSMALLINT number, SQLSMALLINT cType)
{
    T value {};
    SQLLEN indicator = 0;
    statement.check(SQLGetData(statement.get(), number, cType, &value, sizeof value, &indicator), L"Reading a column");
    if (indicator == SQL_NULL_DATA)
        return std::nullopt;
    return value;
}

std::optional<std::wstring> readValue(const Statement& statement, const Column& column)
{
    switch (column.reading) {
    case Reading::Integer:
        if (const auto v = readFixed<SQLBIGINT>(statement, column.number, SQL_C_SBIGINT))
            return std::to_wstring(*v);
        return std::nullopt;
    case Reading::Double:
        if (const auto v = readFixed<double>(statement, column.number, SQL_C_DOUBLE))
            return format(L"%f", *v);
        return std::nullopt;
    case Reading::Date:
        if (const auto v = readFixed<SQL_DATE_STRUCT>(statement, column.number, SQL_C_TYPE_DATE))
            return dateText(v->year, v->month, v->day);
        return std::nullopt;
    case Reading::Time:
        if (const auto v = readFixed<SQL_TIME_STRUCT>(statement, column.number, SQL_C_TYPE_TIME))
            return timeText(v->hour, v->minute, v->second);
        return std::nullopt;
    // Only the date part is kept: 2024-03-07 14:05:00 reads "3/7/2024".
    case Reading::Timestamp:
        if (const auto v = readFixed<SQL_TIMESTAMP_STRUCT>(statement, column.number, SQL_C_TYPE_TIMESTAMP))
            return dateText(v->year, v->month, v->day);
        return std::nullopt;
    case Reading::Bit:
        if (const auto v = readFixed<unsigned char>(statement, column.number, SQL_C_BIT))
            return std::wstring(*v == 1 ? L"True" : L"False");
        return std::nullopt;
    case Reading::Binary: {
        // Binary values have no text form; only NULL is told apart.
        unsigned char byte = 0;
        SQLLEN indicator = 0;
        // With no room to write in, the call serves only to fill the indicator; any outcome but
        // NULL, an error included, gives an empty text.
        const SQLRETURN rc = SQLGetData(statement.get(), column.number, SQL_C_BINARY, &byte, 0, &indicator);
        if (SQL_SUCCEEDED(rc) && indicator == SQL_NULL_DATA)
            return std::nullopt;
        return std::wstring();
    }
    case Reading::Text:
        break;
    }
    return readText(statement, column.number);
}

// Describes every column; one whose description fails is left out, and the rows skip it too.
std::vector<Column> describe(const Statement& statement, SQLSMALLINT count)
{
    // Each column keeps the driver's number: when the second of three fails, 1 and 3 remain and
    // readValue still asks for the right ones. query walks this vector for names and cells alike,
    // which keeps them in step.
    std::vector<Column> columns;
    for (SQLUSMALLINT number = 1; number <= static_cast<SQLUSMALLINT>(count); ++number) {
        SQLWCHAR name[NAME_CHARS] = {};
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        const SQLRETURN rc = SQLDescribeColW(
            statement.get(), number, name, NAME_CHARS, &nameLength, &sqlType, &size, &digits, &nullable);
        if (!SQL_SUCCEEDED(rc)) {
            logWarn(odbcDriverLog, L"Column %d could not be described and is left out: %s", static_cast<int>(number),
                diagnostics(SQL_HANDLE_STMT, statement.get()));
            continue;
        }
        Column column { number, fromUtf16(name, length16(name, NAME_CHARS)), sqlType, readingOf(sqlType) };
        if (odbcDriverLog.isDebugEnabled())
            logDebug(odbcDriverLog, L"Column %s has SQL type %d Length %d", column.name, static_cast<int>(sqlType),
                static_cast<int>(size));
        columns.push_back(std::move(column));
    }
    return columns;
}

void appendString(std::wstring& out, const SQLWCHAR* text) { out = fromUtf16(text, length16(text, NAME_CHARS)); }
} // namespace

// Owned through the shared_ptr made in connect, whose deleter knows the whole type, so holders can
// do with the forward declaration.
struct DriverConnection {
    SQLHENV environment = SQL_NULL_HENV;
    SQLHDBC connection = SQL_NULL_HDBC;
    // Set only once SQLDriverConnectW has succeeded; ODBC refuses to disconnect a connection that
    // is not open.
    bool connected = false;

    // Undoes connect in reverse, as ODBC demands: disconnect before freeing the connection, and
    // free that before its environment. Steps that connect did not reach before throwing are
    // skipped.
    ~DriverConnection()
    {
        if (connected)
            SQLDisconnect(connection);
        if (connection)
            SQLFreeHandle(SQL_HANDLE_DBC, connection);
        if (environment)
            SQLFreeHandle(SQL_HANDLE_ENV, environment);
    }
};

namespace {

std::shared_ptr<DriverConnection> connect(const std::wstring& connectString, std::wstring& completedString)
{
    auto made = std::make_shared<DriverConnection>();
    DriverConnection& impl = *made;
    check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &impl.environment), SQL_HANDLE_ENV, nullptr,
        L"Allocating the ODBC environment");
    // ODBC wants the version set before a connection is allocated in the environment.
    check(SQLSetEnvAttr(impl.environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_HANDLE_ENV, impl.environment, L"Setting the ODBC version");
    check(SQLAllocHandle(SQL_HANDLE_DBC, impl.environment, &impl.connection), SQL_HANDLE_ENV, impl.environment,
        L"Allocating the connection");
    Utf16 text = toUtf16(connectString.find(L'=') == std::wstring::npos ? L"DSN=" + connectString : connectString);
    SQLWCHAR completed[1024] = {};
    SQLSMALLINT completedLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(impl.connection, nullptr, text.data(), static_cast<SQLSMALLINT>(text.size()),
        completed, 1024, &completedLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc))
        throw OdbcError(L"Unable to connect to %s: %s", maskConnectString(connectString),
            diagnostics(SQL_HANDLE_DBC, impl.connection));
    impl.connected = true;
    completedString = fromUtf16(completed, length16(completed, std::size(completed)));
    // Data sources are only read here.
    SQLSetConnectAttrW(impl.connection, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
    return made;
}

ResultSet query(DriverConnection& connection, const std::wstring& sql, const std::vector<std::wstring>& parameters)
{
    Statement statement(connection.connection);
    Utf16 text = toUtf16(sql);
    statement.check(SQLPrepareW(statement.get(), text.data(), static_cast<SQLINTEGER>(text.size())), L"Preparing");
    // The bound buffers must live until the statement has run.
    std::vector<Utf16> values;
    std::vector<SQLLEN> lengths(parameters.size());
    // Reserved so that push_back never moves an element: a short Utf16 keeps its characters inside
    // the object, and a move would leave the driver with a stale address. `lengths` has its full
    // size from the start for the same reason.
    values.reserve(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        values.push_back(toUtf16(parameters[i]));
        Utf16& value = values.back();
        // Bytes without the terminator added next: "abc" gives 6 with 2-byte units, while the
        // column size declared below becomes 4, and 1 for an empty value.
        lengths[i] = static_cast<SQLLEN>(value.size() * sizeof(SQLWCHAR));
        value.push_back(0);
        statement.check(
            SQLBindParameter(statement.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                SQL_WVARCHAR, std::max<SQLULEN>(1, value.size()), 0, value.data(), lengths[i], &lengths[i]),
            L"Binding a parameter");
    }
    statement.check(SQLExecute(statement.get()), L"Running the statement");
    SQLSMALLINT count = 0;
    statement.check(SQLNumResultCols(statement.get(), &count), L"Counting the columns");
    ResultSet result;
    if (count <= 0)
        return result;
    const std::vector<Column> columns = describe(statement, count);
    for (const Column& column : columns)
        result.columns.push_back(column.name);
    for (;;) {
        const SQLRETURN rc = SQLFetch(statement.get());
        // Tested before check, which accepts SQL_NO_DATA; otherwise the loop would go on adding
        // rows.
        if (rc == SQL_NO_DATA)
            break;
        // "Success with information" still delivers the row.
        statement.check(rc, L"Fetching a row");
        if (rc == SQL_SUCCESS_WITH_INFO)
            logDebug(odbcDriverLog, L"Row fetched with information: %s", diagnostics(SQL_HANDLE_STMT, statement.get()));
        auto& row = result.rows.emplace_back();
        row.reserve(columns.size());
        // Columns are read in rising order, which many drivers require of SQLGetData.
        for (const Column& column : columns)
            row.push_back(readValue(statement, column));
    }
    return result;
}

std::vector<std::wstring> tables(DriverConnection& connection)
{
    Statement statement(connection.connection);
    // Null arguments filter by neither catalogue, schema, name nor type, so views and system
    // tables the driver reports are listed too.
    statement.check(SQLTablesW(statement.get(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), L"Listing tables");
    std::vector<std::wstring> names;
    // Column 3 of a SQLTables result is the table name; a row where it is NULL is passed over.
    for (SQLRETURN rc = SQLFetch(statement.get()); SQL_SUCCEEDED(rc); rc = SQLFetch(statement.get()))
        if (auto name = readText(statement, 3))
            names.push_back(std::move(*name));
    return names;
}

std::vector<std::wstring> dataSourceNames()
{
    // No connection is open here, so the call makes an environment of its own; failing that, the
    // list is empty.
    SQLHENV environment = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment)))
        return {};
    std::vector<std::wstring> names;
    if (SQL_SUCCEEDED(
            SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
        SQLWCHAR name[NAME_CHARS] = {};
        SQLWCHAR description[NAME_CHARS] = {};
        SQLSMALLINT nameLength = 0, descriptionLength = 0;
        for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
            const SQLRETURN rc = SQLDataSourcesW(
                environment, direction, name, NAME_CHARS, &nameLength, description, NAME_CHARS, &descriptionLength);
            if (!SQL_SUCCEEDED(rc))
                break;
            appendString(names.emplace_back(), name);
        }
    }
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return names;
}

// Read through the configuration library, loaded for the call alone as the drivers load it: held
// open, its cache of the files would outlive their changes for the drivers too.
std::wstring dataSourceSetting(const std::wstring& dataSource, const std::wstring& key)
{
    using Read = int (*)(const char*, const char*, const char*, char*, int, const char*);
    void* library = ::dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return {};
    std::wstring result;
    if (auto* read = reinterpret_cast<Read>(::dlsym(library, "SQLGetPrivateProfileString"))) {
        char value[1024] = {};
        const int length = read(
            toUtf8(dataSource).c_str(), toUtf8(key).c_str(), "", value, static_cast<int>(sizeof value), "odbc.ini");
        // Capped at 1023, the most the buffer holds beside its terminator, whatever length the
        // library reports.
        if (length > 0)
            result = fromUtf8(
                std::string_view(value, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof value - 1)));
    }
    ::dlclose(library);
    return result;
}

// Filled by position, in the order of the fields of OdbcFunctions. It has to stay inside the
// unnamed namespace, where the names find the functions above before those the header declares.
constexpr OdbcFunctions FUNCTIONS { &connect, &query, &tables, &dataSourceNames, &dataSourceSetting };

} // namespace

} // namespace ostrel::odbc

// The module's one entry (OdbcModule.h).
extern "C" [[gnu::visibility("default")]] const void* ostrelOdbcFunctions() { return &ostrel::odbc::FUNCTIONS; }
