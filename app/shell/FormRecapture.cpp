/*
 * Finds a populator's form on a live page and brings its values up to date. recapture() works out
 * the browser and the index from the populator and passes them to captureLocatedForm(), which can
 * also be called directly with a chosen form. The form is looked up before anything changes, and
 * the undo record is added before the first value goes, so a missing form leaves the populator
 * alone.
 */
#include "app/shell/FormRecapture.h"

#include "app/shell/PreferenceTable.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "app/tree/ItemHandler.h"
#include "app/tree/RestoreUndo.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/Browser.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormStateCapture.h"
#include "core/browser/FormValue.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/PreferenceSource.h"
#include "core/model/ScriptDocument.h"

#include <nlohmann/json.hpp>

#include <cwctype>
#include <map>
#include <vector>

namespace ostrel::formcapture {

log4cpp::Category& log()
{
    // Looked up at the first call and kept for later ones.
    static log4cpp::Category& category = logCategory("FormPopulator");
    return category;
}

// Examples: \" 12px\" gives 12, an empty text 0, and \"-1\" or a text of blanks alone nothing.
std::optional<unsigned> readIndex(const std::wstring& text)
{
    std::size_t at = 0;
    while (at < text.size() && std::iswspace(text[at]))
        ++at;
    if (at == text.size())
        return text.empty() ? std::optional<unsigned>(0) : std::nullopt;
    if (!std::iswdigit(text[at]))
        return std::nullopt;
    unsigned value = 0;
    for (; at < text.size() && std::iswdigit(text[at]); ++at)
        value = value * 10 + static_cast<unsigned>(text[at] - L'0');
    return value;
}

namespace {

// The controls of the chosen form as JSON, or nothing when the page has no such form.
std::optional<nlohmann::json> findForm(Browser& browser, unsigned index, const std::wstring& name)
{
    // Runs on across the frames. With two forms in the first frame and three in the second, index
    // 3 is the second frame's second form.
    unsigned position = 0;
    std::optional<nlohmann::json> atIndex;
    for (const FrameForms& frame : captureFrameForms(browser)) {
        const nlohmann::json forms = nlohmann::json::parse(frame.json, nullptr, false);
        if (!forms.is_array())
            continue; // outside input
        for (const nlohmann::json& form : forms) {
            if (!form.is_array() || form.size() != 2 || !form[1].is_array()) {
                // An entry that cannot be read still takes its position, so the forms after it
                // keep theirs.
                ++position;
                continue;
            }
            // A name decides alone: the first form that bears it is returned at once, and the
            // index is not used even when no form has the name.
            if (!name.empty()) {
                if (form[0].is_string() && fromUtf8(form[0].get_ref<const std::string&>()) == name)
                    return form[1];
            } else if (position == index && !atIndex) {
                atIndex = form[1];
            }
            ++position;
        }
    }
    return atIndex;
}

void removeValues(FormPopulator& populator, ScriptDocument& document)
{
    HandlerFactory* factory = findHandlerFactory(document);
    // The ids are copied first, because removing a child changes the list it would be walking.
    std::vector<long> ids;
    for (const auto& child : populator.getSubItems())
        ids.push_back(child->getId());
    for (const long id : ids) {
        if (!takeItemFromScript(document, id, factory))
            static_cast<void>(populator.removeItem(id)); // a populator outside the script
    }
}

} // namespace

bool captureLocatedForm(FormPopulator& populator, Browser& browser, unsigned index, const std::wstring& name,
    KeepValues keep, Undo::Chained chained)
{
    const std::optional<nlohmann::json> controls = findForm(browser, index, name);
    if (!controls) {
        static_cast<void>(MiscUtils::showMessage(std::wstring(NO_FORM), MessageStyle::OK | MessageStyle::ICON_WARNING));
        return false;
    }
    ScriptDocument* document = populator.getDocument();
    if (document) {
        // Added while the old values are still there, since it has to bring them back.
        document->addUndo(std::make_shared<RestoreUndo>(&populator, chained));
        if (keep == KeepValues::No)
            removeValues(populator, *document);
        document->updateViews(ItemHandler::HINT_REFRESH, nullptr);
    }
    PreferenceSource* preferences = document ? document->getPreferences() : nullptr;
    const bool mask = preferences && preferences->getInt(prefs::AUTO_MASK_FORM_FIELDS, 0) != 0;
    // Numbers the kept fields of a name just as the first capture does, which lets the values be
    // matched by name and index below.
    std::map<std::wstring, std::int32_t> seen;
    for (const nlohmann::json& control : *controls) {
        auto value = FormValue::fromControlState(document, control, populator.getIgnoreHiddenFields(), mask);
        if (!value)
            continue;
        // Fields of one name are told apart by their order: the first is 0, the next 1.
        value->setIndex(seen[value->getName()]++);
        if (keep == KeepValues::No) {
            populator.addItem(std::move(value));
            continue;
        }
        // Only the values the populator has take the page's; new fields are not added. Fields of
        // one name go to the value of their position, so the second check box of a name does not
        // overwrite the first one's value.
        FormValue* existing = nullptr;
        for (FormValue* candidate : populator.getFormValues())
            if (!existing && candidate->getName() == value->getName() && candidate->getIndex() == value->getIndex())
                existing = candidate;
        // No value has this name at this position, so the name alone decides; if that finds none
        // either, the page's field is dropped.
        if (!existing)
            existing = populator.findFormValue(value->getName());
        if (existing) {
            // Only the value is taken over. The object read from the page goes at the end of this
            // turn, and the existing one stays in the populator.
            existing->setValue(value->getValue());
            if (document)
                document->visitAutoLinkVariables(*existing);
            existing->setModified(existing->getId());
        }
    }
    if (document)
        document->updateViews(ItemHandler::HINT_REFRESH, nullptr);
    return true;
}

void recapture(FormPopulator& populator, KeepValues keep, Undo::Chained chained)
{
    try {
        Browser* browser = populator.getTargetBrowser();
        if (!browser) {
            logWarn(log(), NO_TARGET, populator.getTargetWindow());
            return;
        }
        ScriptDocument* document = populator.getDocument();
        // The index is stored as text and may hold variables, so it is expanded before it is read
        // as a number.
        const std::wstring expanded
            = document ? document->expandVariables(populator.getFormIndex()) : populator.getFormIndex();
        std::optional<unsigned> index = readIndex(expanded);
        if (!index) {
            logWarn(log(), INVALID_INDEX, populator.getFormIndex());
            // The first form stands in for an index that cannot be read; this has no effect when
            // the populator names its form.
            index = 0;
        }
        // The result can be dropped, as the user has already been told when the form was not
        // found.
        static_cast<void>(captureLocatedForm(populator, *browser, *index, populator.getFormName(), keep, chained));
    } catch (const GenericException& error) {
        logWarn(log(), UNABLE, error.getMessage());
    }
}

} // namespace ostrel::formcapture
