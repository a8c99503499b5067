#pragma once
// Clears the cookies of the document's primary browser when it plays, so that the requests after
// it start without the cookies collected so far: the embedded view drops those of its current
// page's host, the off-screen engine empties its whole cookie jar. It has no settings.

#include "core/engine/Playable.h"

namespace log4cpp {
class Category;
}

namespace ostrel {

class CookieKiller : public Playable {
    OSTREL_DECLARE_SERIAL(CookieKiller)
public:
    static constexpr std::wstring_view ITEM_TYPE = L"CookieKiller";

    CookieKiller();
    explicit CookieKiller(ScriptDocument* document);
    ~CookieKiller() override;

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    // Clears the primary browser's cookies; finishes at once. Without a primary browser nothing is
    // cleared and the item records a playback warning.
    bool execute() override;

    static log4cpp::Category& log;

private:
    static void declareProperties(CookieKiller& first);
};

} // namespace ostrel
