#pragma once
// The forms of each browser's page as they were when the page loaded, so that recording can tell
// which fields the tester changed before leaving the page, and as they were when the tester's
// event (the click that leaves the page) happened. The browser host captures a page's state when
// it has loaded and when such an event happens, before the page can navigate away (by the time
// the new browse is reported the old page may be gone), and forgets a browser before it goes;
// the Recording state reads both. UI thread only.

#include "core/browser/FormStateCapture.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class Browser;
class ScriptDocument;

class LoadedFormStates {
public:
    LoadedFormStates();
    LoadedFormStates(const LoadedFormStates&) = delete;
    LoadedFormStates& operator=(const LoadedFormStates&) = delete;
    ~LoadedFormStates();

    // Reads the forms of the browser's page now, replacing what was kept for it. A page that
    // cannot be read leaves no state (logged). Blocks.
    void capture(ScriptDocument* document, Browser& browser);
    // Keeps states read elsewhere (from the frames' own reports) as those of the loaded page, or
    // as those at the tester's event; the same as capture and captureAtEvent otherwise.
    void store(const Browser* browser, FormStates states);
    void storeAtEvent(const Browser* browser, FormStates states);
    // What was captured for the browser; null when nothing was.
    [[nodiscard]] const FormStates* find(const Browser* browser) const;
    // The names of the password fields of the browser's page as it loaded: a request the page
    // sends marks its parameters of those names.
    [[nodiscard]] std::vector<std::wstring> passwordFields(const Browser* browser) const;
    // Reads the forms now, as the tester's event happens. Blocks.
    void captureAtEvent(ScriptDocument* document, Browser& browser);
    // The forms captured at the browser's last event, handed out once; none when there were none.
    [[nodiscard]] std::optional<FormStates> takeAtEvent(const Browser* browser);
    void forget(const Browser* browser);

private:
    std::map<const Browser*, FormStates> m_states;
    std::map<const Browser*, FormStates> m_atEvent;
};

} // namespace ostrel
