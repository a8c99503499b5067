/*
 * Turns one form of a live page into a FormPopulator and adds it to the recording step. capture()
 * builds the populator from several script calls to the page, and returns null or lets a
 * GenericException through when the page no longer fits; run() turns both into the same message.
 * The document's undo list and views change once the capture has succeeded and a step is known.
 */
#include "app/shell/DomFormPopulatorCommand.h"

#include "app/browserhost/RecordingHost.h"
#include "app/shell/DocumentHints.h"
#include "app/shell/DomPageReader.h"
#include "app/shell/PreferenceTable.h"
#include "app/tree/DeleteUndo.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/Browser.h"
#include "core/browser/PageCapability.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormStateCapture.h"
#include "core/browser/FormValue.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/Step.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/PreferenceSource.h"

#include <nlohmann/json.hpp>

#include <map>

namespace ostrel {

log4cpp::Category& DomFormPopulatorCommand::log = logCategory("FormTagHandler");

namespace {

using nlohmann::json;

// The form's position among its document's forms; -1 when the place holds no form.
int formIndexOf(Browser& browser, const DomPlace& form)
{
    // A place that has gone evaluates to null, which is no HTMLFormElement, so it gives -1 just as
    // another kind of element does. parse() is told not to throw; a reply that is not JSON fails
    // the integer test below.
    const json index = json::parse(
        browser.require<PageCapability>(BrowserCapability::Scripts)
            .evaluate(form.frame,
                L"(() => { const e = " + DomPageReader::locateExpression(form)
                    + L"; return e instanceof HTMLFormElement ? Array.prototype.indexOf.call(document.forms, e) : -1;"
                      L" })()"),
        nullptr, false);
    return index.is_number_integer() ? index.get<int>() : -1;
}

std::unique_ptr<FormPopulator> capture(PlayDocument& document, Browser& browser, const DomPlace& form)
{
    const int local = formIndexOf(browser, form);
    if (local < 0)
        return nullptr;
    // This is a second call to the page, whose forms may have changed since the index was read,
    // hence the range check. The index within document.forms has to mean the same form in this
    // list.
    const json forms = json::parse(
        browser.require<PageCapability>(BrowserCapability::Scripts).evaluate(form.frame, frameFormsExpression()),
        nullptr, false);
    if (!forms.is_array() || static_cast<std::size_t>(local) >= forms.size())
        return nullptr;
    const json& read = forms[static_cast<std::size_t>(local)];
    if (!read.is_array() || read.size() != 2)
        return nullptr;
    PreferenceSource* preferences = document.getPreferences();
    const bool mask = preferences && preferences->getInt(prefs::AUTO_MASK_FORM_FIELDS, 0) != 0;
    auto populator = std::make_unique<FormPopulator>(&document);
    // Holds the next index for each name: controls a, b, a get 0, 0, 1. A control without a value
    // is skipped before the count and uses up no index.
    std::map<std::wstring, std::int32_t> seen;
    if (read[1].is_array())
        for (const json& control : read[1]) {
            auto value = FormValue::fromControlState(&document, control, populator->getIgnoreHiddenFields(), mask);
            if (!value)
                continue;
            // Fields of one name are told apart by their order: the first is 0, the next 1.
            value->setIndex(seen[value->getName()]++);
            populator->addItem(std::move(value));
        }
    const std::wstring name = read[0].is_string() ? fromUtf8(read[0].get<std::string>()) : std::wstring();
    if (!name.empty()) {
        populator->setFormName(name);
        populator->setFormIndex(0);
        return populator;
    }
    // No name: its position counting the forms of the documents before its own.
    int before = 0;
    // With two forms in the first frame listed, three in the second and this form at position 1 of
    // the third, the index is 2 + 3 + 1 = 6.
    for (const FrameInfo& frame : browser.require<PageCapability>(BrowserCapability::Elements).getFrames()) {
        if (frame.id == form.frame) {
            populator->setFormName({});
            populator->setFormIndex(before + local);
            return populator;
        }
        try {
            const json count = json::parse(browser.require<PageCapability>(BrowserCapability::Scripts)
                                               .evaluate(frame.id, L"document.forms.length"),
                nullptr, false);
            before += count.is_number_integer() ? count.get<int>() : 0;
        } catch (const GenericException& error) {
            logDebug(DomFormPopulatorCommand::log, L"Forms of a frame not counted: %s", error.getMessage());
        }
    }
    // The form's frame is no longer in the list; run() reports this like a missing form.
    return nullptr;
}

} // namespace

FormPopulator* DomFormPopulatorCommand::run(
    PlayDocument& document, RecordingHost& recording, Browser& browser, const DomPlace& form)
{
    std::unique_ptr<FormPopulator> populator;
    try {
        populator = capture(document, browser, form);
    } catch (const GenericException& error) {
        logWarn(log, L"Form not captured: %s", error.getMessage());
    }
    if (!populator) {
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(NOT_A_FORM), MessageStyle::OK | MessageStyle::ICON_WARNING));
        return nullptr;
    }
    Step* step = recording.getRecordingStep();
    if (!step)
        return nullptr;
    // The step owns the populator from here on. The cast relies on addItem() returning the item it
    // was given, and the undo entry comes afterwards because it needs that item's id.
    auto* added = static_cast<FormPopulator*>(step->addItem(std::move(populator)));
    document.addUndo(std::make_shared<DeleteUndo>(added->getId(), Undo::Chained::No));
    recording.setModifiedFlag(true);
    document.updateViews(hints::ITEM_ADDED, added);
    return added;
}

} // namespace ostrel
