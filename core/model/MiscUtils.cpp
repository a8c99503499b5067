/*
 * Routes user messages to a display or the log, and supplies the texts for them. showMessage
 * decides on each call, from isSilent and the installed presenter, whether a message is shown or
 * logged; loadMessage and getErrorMessage provide wording. The presenter is the state shared
 * between threads here, and s_presenterLock guards it.
 */
#include "core/model/MiscUtils.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/StringTable.h"

#include <mutex>

namespace ostrel::MiscUtils {

namespace {

std::mutex s_presenterLock;
std::shared_ptr<MessagePresenter> s_presenter;

std::shared_ptr<MessagePresenter> currentPresenter()
{
    std::lock_guard lock(s_presenterLock);
    return s_presenter;
}

} // namespace

void setMessagePresenter(std::shared_ptr<MessagePresenter> presenter)
{
    std::lock_guard lock(s_presenterLock);
    s_presenter = std::move(presenter);
}

int showMessage(const std::wstring& text, unsigned long style)
{
    // The presenter is copied out so that it is never called under the lock and cannot vanish
    // while a message is up.
    const std::shared_ptr<MessagePresenter> presenter = isSilent ? nullptr : currentPresenter();
    if (!presenter) {
        logError(logCategory("Suppressed Message"), L"%s", text);
        return IDOK;
    }
    return presenter->show(text, style);
}

std::wstring loadMessage(unsigned id)
{
    // An id that exists with an empty text returns here without a warning.
    if (auto text = StringTable::find(id))
        return std::move(*text);
    logWarn(log, L"No message text for string id %d", id);
    return {};
}

std::wstring getErrorMessage(const std::exception& error)
{
    std::wstring message;
    if (const auto* generic = dynamic_cast<const GenericException*>(&error))
        message = generic->getMessage();
    else if (const char* what = error.what())
        message = fromUtf8(what);
    return message.empty() ? L"Unknown error" : message;
}

std::wstring versionCodeToString(long code)
{
    // Integer division splits the code: 41207 gives 4 - 1 = 3, 1207 / 100 = 12 and 7, so "3.12.7",
    // without zero padding.
    return format(L"%d.%d.%d", code / 10000 - 1, (code % 10000) / 100, code % 100);
}

bool containsIllegalXMLChars(std::wstring_view text)
{
    // wchar_t is signed on some platforms, so the test against 0 keeps negative values out of the
    // first range.
    for (wchar_t c : text)
        if ((c >= 0 && c <= 8) || (c >= 14 && c <= 31))
            return true;
    return false;
}

bool isIllegalXMLChar(wchar_t c) { return c >= 0 && c < 0x20 && c != 9 && c != 10 && c != 13; }

} // namespace ostrel::MiscUtils
