/*
 * Turns the profile's HTTP cache off while the preference asks for it and puts the earlier cache
 * type back afterwards. The class holds no state: the earlier type is kept as a property on the
 * profile, so apply can be called repeatedly.
 */
#include "ui/shell/ViewContentControl.h"

#include "app/shell/PreferenceTable.h"
#include "core/model/PreferenceSource.h"

#include <QVariant>
#include <QWebEngineProfile>

namespace ostrel {

namespace {

// The profile's cache type before resynchronization was first forced, kept on the profile.
const char* const OWN_CACHE_TYPE = "ostrelOwnHttpCacheType";

} // namespace

void ViewContentControl::apply(QWebEngineProfile& profile, PreferenceSource& preferences)
{
    const bool force = preferences.getInt(prefs::FORCE_RESYNCHRONIZATION, 0) != 0;
    const QVariant own = profile.property(OWN_CACHE_TYPE);
    if (force) {
        // Recorded on the first forcing only; a second call would otherwise store NoCache as the
        // type to return to.
        if (!own.isValid())
            profile.setProperty(OWN_CACHE_TYPE, static_cast<int>(profile.httpCacheType()));
        if (profile.httpCacheType() != QWebEngineProfile::NoCache)
            profile.setHttpCacheType(QWebEngineProfile::NoCache);
        return;
    }
    if (!own.isValid())
        return; // never forced: the profile keeps its own cache
    const auto type = static_cast<QWebEngineProfile::HttpCacheType>(own.toInt());
    if (profile.httpCacheType() != type)
        profile.setHttpCacheType(type);
}

bool ViewContentControl::isForcingResynchronization(const QWebEngineProfile& profile)
{
    // Both tests are needed: NoCache may be the profile's own setting, and the property stays
    // after the cache is switched back.
    return profile.httpCacheType() == QWebEngineProfile::NoCache && profile.property(OWN_CACHE_TYPE).isValid();
}

} // namespace ostrel
