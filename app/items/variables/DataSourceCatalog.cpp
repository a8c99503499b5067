#include "app/items/variables/DataSourceCatalog.h"

#include "base/Logging.h"
#include "base/Text.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "platform/odbc/OdbcConnection.h"

namespace ostrel {

log4cpp::Category& DataSourceCatalog::log = logCategory("DataSourceCatalog");

namespace {
void reportOpenFailure(const std::wstring& shown, const odbc::OdbcError& error)
{
    logWarn(DataSourceCatalog::log, L"%s", error.getMessage());
    static_cast<void>(MiscUtils::showMessage(format(DataSourceCatalog::OPEN_FAILED, odbc::maskConnectString(shown)),
        MessageStyle::OK | MessageStyle::ICON_ERROR));
}
} // namespace

std::vector<std::wstring> DataSourceCatalog::dataSourceNames() { return odbc::dataSourceNames(); }

std::wstring DataSourceCatalog::connectStringOf(const std::wstring& dataSourceName) { return L"DSN=" + dataSourceName; }

std::optional<std::wstring> DataSourceCatalog::open(const std::wstring& dataSourceName)
{
    try {
        const std::wstring connectString = connectStringOf(dataSourceName);
        odbc::Connection connection(connectString);
        // A driver that completes nothing is reached again by the string it was given.
        const std::wstring& completed = connection.getCompletedConnectString();
        return completed.empty() ? connectString : completed;
    } catch (const odbc::OdbcError& error) {
        // A source whose login lacks a part cannot open before the user gives it: the command
        // that uses the source asks for it.
        if (odbc::missingLogin(connectStringOf(dataSourceName)).any()) {
            logInfo(log, L"%s", error.getMessage());
            return connectStringOf(dataSourceName);
        }
        reportOpenFailure(dataSourceName, error);
        return std::nullopt;
    }
}

std::optional<std::vector<std::wstring>> DataSourceCatalog::tables(const std::wstring& connectString)
{
    try {
        odbc::Connection connection(connectString);
        return connection.tables();
    } catch (const odbc::OdbcError& error) {
        reportOpenFailure(connectString, error);
        return std::nullopt;
    }
}

} // namespace ostrel
