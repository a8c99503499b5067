/*
 * Fills in the user and password a connect string lacks by calling one process-wide prompt.
 * setPrompt stores it under a mutex; complete copies it under the same mutex, calls it unlocked
 * and merges the answer.
 */
#include "app/items/variables/OdbcLogin.h"

#include "base/Logging.h"
#include "core/model/MiscUtils.h"
#include "platform/odbc/OdbcConnection.h"

#include <mutex>

namespace ostrel::OdbcLogin {

namespace {

log4cpp::Category& odbcLoginLog = logCategory("OdbcLogin");

constexpr std::wstring_view NO_USER = L"The login of the data source %s has no user";
constexpr std::wstring_view NO_PASSWORD = L"The login of the data source %s has no password";
constexpr std::wstring_view CANCELLED = L"The login of the data source %s was cancelled";

std::mutex promptLock;

// The caller holds promptLock for as long as it uses the reference.
Prompt& installed()
{
    static Prompt prompt;
    return prompt;
}

} // namespace

void setPrompt(Prompt prompt)
{
    const std::lock_guard lock(promptLock);
    installed() = std::move(prompt);
}

std::optional<std::wstring> complete(const std::wstring& connectString, std::wstring& failure)
{
    const odbc::LoginNeed need = odbc::missingLogin(connectString);
    if (!need.any())
        return connectString;
    const std::wstring shown = odbc::maskConnectString(connectString);
    Prompt prompt;
    {
        // Copied out so that the lock is not held while the user types, and a setPrompt meanwhile
        // cannot destroy the running prompt.
        const std::lock_guard lock(promptLock);
        prompt = installed();
    }
    if (!prompt || MiscUtils::isSilent) {
        // When both parts are missing, the password is the one named.
        failure = format(need.password ? NO_PASSWORD : NO_USER, shown);
        logWarn(odbcLoginLog, L"%s", failure);
        return std::nullopt;
    }
    const std::optional<Given> given = prompt(shown, need);
    if (!given) {
        failure = format(CANCELLED, shown);
        logInfo(odbcLoginLog, L"%s", failure);
        return std::nullopt;
    }
    logInfo(odbcLoginLog, L"Connecting to %s as %s with the login the user gave", shown, given->user);
    return odbc::withLogin(connectString, given->user, given->password);
}

} // namespace ostrel::OdbcLogin
