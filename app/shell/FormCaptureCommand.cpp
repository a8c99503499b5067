/*
 * Builds a populator from the focused field of a page and adds it to the recording step. run()
 * asks for the step first, then lets capture() read the page, and changes the document only once a
 * complete populator is in hand. capture() works from one probe per frame: the probe picks the
 * field, tells whether it has a form, and supplies the form names by which the form's position on
 * the page is counted. A field without a form takes a separate path that gathers such fields from
 * the probed frames.
 */
#include "app/shell/FormCaptureCommand.h"

#include "app/browserhost/RecordingHost.h"
#include "app/shell/DocumentHints.h"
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
#include <optional>
#include <vector>

namespace ostrel {

log4cpp::Category& FormCaptureCommand::log = logCategory("COstrelView");

namespace {

// What a frame's document says of its focused element and of its forms.
constexpr std::wstring_view FOCUS_PROBE = LR"((() => {
  const a = document.activeElement;
  const field = !!a && ['INPUT', 'SELECT', 'TEXTAREA'].includes(a.tagName);
  return { focus: document.hasFocus(), field,
    form: field && a.form ? Array.prototype.indexOf.call(document.forms, a.form) : -1,
    names: Array.from(document.forms, f => f.getAttribute('name') || '') };
})())";

// One frame's answer to the probe. `form` counts in the frame's own document.forms and is -1 when
// there is no field or the field has no form; `names` follows the same order, so `form` also
// indexes it.
struct FrameFocus {
    FrameId frame;
    bool focus = false;
    bool field = false;
    int form = -1;
    std::vector<std::wstring> names; // of the frame's forms, in order
};

// Asks the frames in the browser's order. That order matters later, since form positions are
// counted through this list.
std::vector<FrameFocus> probeFrames(Browser& browser)
{
    std::vector<FrameFocus> frames;
    for (const FrameInfo& info : browser.require<PageCapability>(BrowserCapability::Elements).getFrames()) {
        nlohmann::json probe;
        try {
            probe = nlohmann::json::parse(browser.require<PageCapability>(BrowserCapability::Scripts)
                                              .evaluate(info.id, std::wstring(FOCUS_PROBE)),
                nullptr, false);
        } catch (const GenericException& error) {
            // A frame that cannot run the script is passed over, so one bad frame does not stop
            // the search in the others.
            logDebug(
                FormCaptureCommand::log, L"Frame skipped while looking for the focused form: %s", error.getMessage());
            continue;
        }
        // The parse runs without exceptions: text that is not JSON gives a discarded value, which
        // is no object and is dropped here.
        if (!probe.is_object())
            continue;
        // A key missing from the answer takes the default, which reads as no focus, no field and
        // no form.
        FrameFocus frame { info.id, probe.value("focus", false), probe.value("field", false), probe.value("form", -1),
            {} };
        // A name that is not a string still takes an empty entry; dropping it would shift the
        // forms after it.
        if (const auto names = probe.find("names"); names != probe.end() && names->is_array())
            for (const nlohmann::json& name : *names)
                frame.names.push_back(name.is_string() ? fromUtf8(name.get<std::string>()) : std::wstring());
        frames.push_back(std::move(frame));
    }
    return frames;
}

// The frame whose focused element is a field: the one that has the focus, else the first.
const FrameFocus* focusedField(const std::vector<FrameFocus>& frames)
{
    const FrameFocus* first = nullptr;
    for (const FrameFocus& frame : frames) {
        // A page around the focused frame also reports hasFocus() as true, but its active element
        // is then the frame element, which is no field, so it is passed over here.
        if (!frame.field)
            continue;
        if (frame.focus)
            return &frame;
        // A document keeps its active element when the focus moves elsewhere, so a field in an
        // unfocused page can still be chosen.
        if (!first)
            first = &frame;
    }
    return first;
}

// The fields of the frame that belong to no form.
constexpr std::wstring_view ANONYMOUS_FIELDS
    = L"(() => { const state = %s;\n"
      L"  return Array.from(document.querySelectorAll('input,select,textarea'), c => c).filter(c => !c.form)"
      L".map(c => state.call(c)); })()";

} // namespace

FormCaptureCommand::FormCaptureCommand(PlayDocument& document, RecordingHost& recording)
    : m_document(document)
    , m_recording(recording)
{
}

std::unique_ptr<FormPopulator> FormCaptureCommand::capture(Browser& browser)
{
    const std::vector<FrameFocus> frames = probeFrames(browser);
    if (frames.empty())
        throw GenericException(std::wstring(NO_ACTIVE_FRAME));
    // Points into `frames`, which must stay unchanged until the end: the position count below
    // compares addresses.
    const FrameFocus* focused = focusedField(frames);
    if (!focused)
        throw GenericException(std::wstring(NO_FORM));

    if (focused->form < 0) {
        // A field outside any form: the page's fields outside forms, hidden ones too.
        auto populator = std::make_unique<FormPopulator>(&m_document);
        populator->setFormName(FormPopulator::ANONYMOUS);
        // The control-state function is pasted into the script, which calls it with each field as
        // its `this`.
        const std::wstring script = format(ANONYMOUS_FIELDS, std::wstring(FormValue::CONTROL_STATE_FUNCTION));
        for (const FrameFocus& frame : frames) {
            const nlohmann::json fields = nlohmann::json::parse(
                browser.require<PageCapability>(BrowserCapability::Scripts).evaluate(frame.frame, script), nullptr,
                false);
            if (!fields.is_array())
                continue;
            for (const nlohmann::json& field : fields)
                if (auto value = FormValue::fromControlState(&m_document, field, false))
                    populator->addItem(std::move(value));
        }
        return populator;
    }

    const nlohmann::json forms = nlohmann::json::parse(
        browser.require<PageCapability>(BrowserCapability::Scripts).evaluate(focused->frame, frameFormsExpression()),
        nullptr, false);
    // Negative indices took the branch above, so the cast keeps the value. An answer that is not
    // JSON is no array and ends here too.
    if (!forms.is_array() || static_cast<std::size_t>(focused->form) >= forms.size())
        throw GenericException(std::wstring(NO_FORM)); // the page changed under the probe
    PreferenceSource* preferences = m_document.getPreferences();
    // Without preferences, or with this one unset, nothing is masked.
    const bool mask = preferences && preferences->getInt(prefs::AUTO_MASK_FORM_FIELDS, 0) != 0;
    auto populator = std::make_unique<FormPopulator>(&m_document);
    // Counts the values kept for each name. A control left out takes no number: kept fields a, b,
    // a get 0, 0, 1.
    std::map<std::wstring, std::int32_t> seen;
    if (const nlohmann::json& form = forms[static_cast<std::size_t>(focused->form)];
        form.is_array() && form.size() == 2 && form[1].is_array())
        for (const nlohmann::json& control : form[1]) {
            auto value = FormValue::fromControlState(&m_document, control, populator->getIgnoreHiddenFields(), mask);
            if (!value)
                continue;
            // Fields of one name are told apart by their order: the first is 0, the next 1.
            value->setIndex(seen[value->getName()]++);
            populator->addItem(std::move(value));
        }

    // Its position among all the page's forms, and whether its name finds it first.
    int position = 0;
    std::optional<int> firstOfName;
    const std::wstring name = focused->names.at(static_cast<std::size_t>(focused->form));
    for (const FrameFocus& frame : frames) {
        for (std::size_t i = 0; i < frame.names.size(); ++i) {
            const int global = position + static_cast<int>(i);
            // Set before the test below, so the focused form can be the first of its own name.
            // Unnamed forms never match and end up with a position.
            if (!firstOfName && !name.empty() && frame.names[i] == name)
                firstOfName = global;
            if (&frame == focused && static_cast<int>(i) == focused->form) {
                // Example: one frame has the forms login and search, the next search and pay. For
                // the second search, global is 2 but firstOfName is 1, so it gets no name and
                // index 2. For pay both are 3, so the name alone is enough and the index is 0.
                if (firstOfName == global) {
                    populator->setFormName(name);
                    populator->setFormIndex(0);
                } else {
                    populator->setFormName({});
                    populator->setFormIndex(global);
                }
                return populator;
            }
        }
        // Counts unnamed forms too, since they take a position like the others.
        position += static_cast<int>(frame.names.size());
    }
    return populator;
}

FormPopulator* FormCaptureCommand::run()
{
    Step* step = m_recording.getRecordingStep();
    if (!step) {
        logInfo(log, NO_STEP);
        return nullptr;
    }
    std::unique_ptr<FormPopulator> populator;
    try {
        Browser* browser = m_document.getActiveBrowser();
        if (!browser)
            throw GenericException(std::wstring(NO_ACTIVE_FRAME));
        // Nothing in the document has changed yet, so a failure here needs no undoing.
        populator = capture(*browser);
    } catch (const GenericException& error) {
        static_cast<void>(MiscUtils::showMessage(
            format(CAPTURE_FAILED, error.getMessage()), MessageStyle::OK | MessageStyle::ICON_WARNING));
        return nullptr;
    }
    // The step owns the populator from here on; the undo record needs its id and the views its
    // pointer, so both follow this call.
    auto* added = static_cast<FormPopulator*>(step->addItem(std::move(populator)));
    m_document.addUndo(std::make_shared<DeleteUndo>(added->getId(), Undo::Chained::No));
    m_recording.setModifiedFlag(true);
    m_document.updateViews(hints::ITEM_ADDED, added);
    return added;
}

} // namespace ostrel
