#pragma once
// The browser views' download control from the "Playing" preferences. With "Force
// resynchronization of browser content" the views take no content from the cache: every page and
// its parts are asked of the server again. All views of the program (the main view and its
// popups) share one profile, so one call changes them all at once: at start-up, when the
// "Playing" page is applied and when View > Sychronize Content toggles the preference.
// GUI thread only.

class QWebEngineProfile;

namespace ostrel {

class PreferenceSource;

class ViewContentControl {
public:
    // Sets the profile's cache as the preference says; the profile's own cache comes back when
    // the preference is switched off again.
    static void apply(QWebEngineProfile& profile, PreferenceSource& preferences);
    [[nodiscard]] static bool isForcingResynchronization(const QWebEngineProfile& profile);
};

} // namespace ostrel
