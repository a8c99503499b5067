/*
 * Items whose plays end in three different ways: by a later callback, at once, or by an exception.
 * NavigationProbe returns from execute unfinished and relies on onNavigationComplete to end its
 * play, while ScreenShotProbe reports itself done straight away and BrokenStep throws. Both probes
 * register their item type from their constructors, whichever of the two constructors runs.
 */
#include "tests/app/SessionProbes.h"

#include "app/items/checks/AssertionFailure.h"
#include "core/browser/Browser.h"
#include "core/archive/CXArchive.h"
#include "base/GenericException.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptIterator.h"
#include "core/browser/BrowserDocument.h"

#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(NavigationProbe, "NavigationProbe", 1 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

NavigationProbe::NavigationProbe() { declareProperties(); }

NavigationProbe::NavigationProbe(ScriptDocument* document)
    : Playable(document)
{
    declareProperties();
}

void NavigationProbe::declareProperties()
{
    // Every constructor comes through here, but only the first instance registers the type; if
    // that registration throws, call_once lets the next constructor try again.
    static std::once_flag once;
    std::call_once(once, [this] { registerItemType(L"Navigation"); });
}

bool NavigationProbe::execute()
{
    getDocument()->get<BrowserDocument>().getPrimaryBrowser()->navigate(
        { getDocument()->expandVariables(url), {}, {}, {} });
    return false; // the browse's completion finishes the item
}

void NavigationProbe::onNavigationComplete(std::shared_ptr<PlayedBrowse> context)
{
    // Worked out before the base class handles the completion, so it tells whether this item was
    // the one playing when the browse ended; a browse that completes at another time must not
    // finish it.
    ScriptIterator* position = getDocument() ? getDocument()->getPlayPosition() : nullptr;
    const bool playing = position && !position->getFinished() && position->current() == this;
    Playable::onNavigationComplete(std::move(context));
    if (playing)
        finished();
}

std::wstring NavigationProbe::getProperty(std::wstring_view name) const
{
    return name == L"reference" ? reference : Playable::getProperty(name);
}

void NavigationProbe::serializePayload(CXArchive& archive, unsigned version)
{
    Playable::serializePayload(archive, version);
    if (archive.isStoring()) {
        archive.out(L"reference", reference);
        archive.out(L"url", url);
    } else {
        archive.in(L"reference", reference);
        archive.in(L"url", url);
    }
}

OSTREL_IMPLEMENT_SERIAL(ScreenShotProbe, "ScreenShotProbe", 1 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

ScreenShotProbe::ScreenShotProbe() { declareProperties(); }

ScreenShotProbe::ScreenShotProbe(ScriptDocument* document)
    : Playable(document)
{
    declareProperties();
}

void ScreenShotProbe::declareProperties()
{
    static std::once_flag once;
    std::call_once(once, [this] { registerItemType(L"ScreenShot"); });
}

bool ScreenShotProbe::execute()
{
    // Called only for its effect: the container of responses has to be there before the capture is
    // added after it.
    static_cast<void>(getResponses());
    addItem(std::make_unique<AssertionFailure>());
    return true;
}

OSTREL_IMPLEMENT_SERIAL(BrokenStep, "BrokenStep", 4 | VERSIONABLE_SCHEMA, &Step::s_runtimeClass)

bool BrokenStep::execute() { throw GenericException(L"This step is broken"); }

} // namespace ostrel
