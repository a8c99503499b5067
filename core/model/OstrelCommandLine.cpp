#include "core/model/OstrelCommandLine.h"

#include "base/Text.h"

#include <cerrno>
#include <climits>
#include <cwchar>
#include <iostream>

namespace ostrel {
namespace {

constexpr std::wstring_view OPTION_VARIABLE = L"d";
constexpr std::wstring_view OPTION_SAVE_REPORT = L"saveReport";
constexpr std::wstring_view OPTION_PLAY_ITEM = L"playItem";
constexpr std::wstring_view OPTION_SAVE_SUMMARY = L"saveSummary";
constexpr std::wstring_view INSTALL_DIR_PREFIX = L"installdir=";

// "-" always starts a switch. "/" does too, except where it starts an absolute path, which on
// this system begins with the same character: a further "/" marks a path (unless the switch is
// "installdir=", whose value is a folder).
bool isSwitch(std::wstring_view argument)
{
    if (argument.empty())
        return false;
    if (argument[0] == L'-')
        return true;
    if (argument[0] != L'/')
        return false;
    const std::wstring_view name = argument.substr(1);
    return name.substr(0, INSTALL_DIR_PREFIX.size()) == INSTALL_DIR_PREFIX
        || name.find(L'/') == std::wstring_view::npos;
}

} // namespace

OstrelCommandLine::OstrelCommandLine(std::ostream* errors)
    : m_errors(errors ? errors : &std::cerr)
{
}

void OstrelCommandLine::parse(const std::vector<std::wstring>& arguments)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        const bool isFlag = isSwitch(argument);
        ParseParam(isFlag ? std::wstring_view(argument).substr(1) : std::wstring_view(argument), isFlag,
            i + 1 == arguments.size());
    }
}

void OstrelCommandLine::ParseParam(std::wstring_view param, bool isFlag, bool isLast)
{
    // A pending option takes this argument as its value and nothing else sees it. The file named
    // earlier must still be opened when that value is the last argument.
    if (!pendingOption.empty() && isLast)
        finishParsing();
    if (pendingOption == OPTION_VARIABLE) {
        const std::size_t equals = param.find(L'=');
        const std::wstring name(param.substr(0, equals));
        variables[name] = equals == std::wstring_view::npos ? std::wstring() : std::wstring(param.substr(equals + 1));
        pendingOption.clear();
        return;
    }
    if (pendingOption == OPTION_SAVE_REPORT || pendingOption == OPTION_SAVE_SUMMARY) {
        (pendingOption == OPTION_SAVE_REPORT ? reportFile : summaryFile) = param;
        pendingOption.clear();
        return;
    }
    if (pendingOption == OPTION_PLAY_ITEM) {
        parsePlayItemId(param);
        pendingOption.clear();
        return;
    }

    if (param == L"play") {
        play = true;
    } else if (param == L"playAll") {
        play = true;
        playAll = true;
    } else if (param == L"autoExit") {
        autoExit = true;
    } else if (param == L"quiet") {
        quiet = true;
    } else if (param == OPTION_SAVE_REPORT) {
        saveReport = true;
        pendingOption = OPTION_SAVE_REPORT;
    } else if (param == OPTION_PLAY_ITEM) {
        pendingOption = OPTION_PLAY_ITEM;
    }

    if (param.substr(0, INSTALL_DIR_PREFIX.size()) == INSTALL_DIR_PREFIX) {
        installDir = param.substr(INSTALL_DIR_PREFIX.size());
    } else if (param == L"register") {
        registerFlag = true;
    } else if (param == L"unregister") {
        unregisterFlag = true;
    } else if ((param == L"d" || param == L"D") && isFlag) {
        pendingOption = OPTION_VARIABLE;
    } else if (param == L"nosplash") {
        noSplash = true;
    } else if (param == OPTION_SAVE_SUMMARY) {
        saveSummary = true;
        pendingOption = OPTION_SAVE_SUMMARY;
    }

    parsePlatformParam(param, isFlag, isLast);
}

// "%d": leading white space skipped, trailing characters ignored; no number, no change.
void OstrelCommandLine::parsePlayItemId(std::wstring_view param)
{
    const std::wstring text(param);
    wchar_t* end = nullptr;
    errno = 0;
    const long value = std::wcstol(text.c_str(), &end, 10);
    if (end == text.c_str()) {
        if (!text.empty())
            *m_errors << "Unable to parse play item id from" << toUtf8(text) << '\n';
        return;
    }
    playItemId = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// The desktop's document switches. Printing and DDE have no Linux counterpart and are ignored;
// "Automation" and "Embedding" mean a start by the automation interface (D-Bus here).
void OstrelCommandLine::parsePlatformParam(std::wstring_view param, bool isFlag, bool isLast)
{
    if (isFlag) {
        if (param == L"Embedding") {
            showSplash = false;
            runEmbedded = true;
        } else if (param == L"Automation") {
            showSplash = false;
            runAutomated = true;
        } else if (param == L"Register" || param == L"Regserver") {
            shellCommand = ShellCommand::AppRegister;
        } else if (param == L"Unregister" || param == L"Unregserver") {
            shellCommand = ShellCommand::AppUnregister;
        }
    } else if (fileName.empty()) {
        fileName = param;
    }
    if (isLast)
        finishParsing();
}

void OstrelCommandLine::finishParsing()
{
    if (shellCommand == ShellCommand::FileNew && !fileName.empty())
        shellCommand = ShellCommand::FileOpen;
}

} // namespace ostrel
