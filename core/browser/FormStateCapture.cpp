/*
 * Takes a snapshot of the forms in a page and turns it into FormPopulator items with FormValue
 * children. captureFrameForms does the part that needs the browser and keeps raw JSON for each
 * frame; formStatesOf builds the items from that JSON alone, so the two steps can run at different
 * times.
 */
#include "core/browser/FormStateCapture.h"
#include "core/browser/PageCapability.h"

#include "core/browser/Browser.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <nlohmann/json.hpp>

namespace ostrel {

namespace {

log4cpp::Category& formStateCaptureLog = logCategory("FormStateCapture");

// state.call(c) hands each control to the shared state function as its this value. The name is
// read with getAttribute because a control called "name" would hide the form's own name property.
std::wstring formsScript()
{
    return format(L"(() => { const state = %s;\n"
                  L"  return Array.from(document.forms, f => [typeof f.getAttribute('name') === 'string' ? "
                  L"f.getAttribute('name') : '',\n"
                  L"    Array.from(f.querySelectorAll('input,select,textarea'), c => state.call(c))]); })()",
        std::wstring(FormValue::CONTROL_STATE_FUNCTION));
}

} // namespace

const std::wstring& frameFormsExpression()
{
    static const std::wstring script = formsScript();
    return script;
}

std::vector<FrameForms> captureFrameForms(Browser& browser)
{
    std::vector<FrameForms> frames;
    for (const FrameInfo& frame : browser.require<PageCapability>(BrowserCapability::Elements).getFrames()) {
        // The try is inside the loop, so a frame that cannot be read is logged and left out while
        // the others are kept. A failure of getFrames itself reaches the caller.
        try {
            frames.push_back({ frame.id,
                browser.require<PageCapability>(BrowserCapability::Scripts)
                    .evaluate(frame.id, frameFormsExpression()) });
        } catch (const GenericException& error) {
            logDebug(
                formStateCaptureLog, L"Forms of frame %s not read: %s", fromUtf8(frame.id.value), error.getMessage());
        }
    }
    return frames;
}

FormStates formStatesOf(ScriptDocument* document, const std::vector<FrameForms>& frames)
{
    FormStates states;
    int index = 0;
    for (const FrameForms& frame : frames) {
        const nlohmann::json forms = nlohmann::json::parse(frame.json, nullptr, false);
        if (!forms.is_array())
            continue;
        for (const nlohmann::json& form : forms) {
            auto populator = std::make_unique<FormPopulator>(document);
            if (form.is_array() && form.size() == 2 && form[0].is_string())
                populator->setFormName(fromUtf8(form[0].get_ref<const std::string&>()));
            // The index runs on across frames: with two forms in the first frame, the first form
            // of the next gets 2. A malformed row still produces a populator and uses up an index.
            populator->setFormIndex(index++);
            if (form.is_array() && form.size() == 2 && form[1].is_array())
                for (const nlohmann::json& control : form[1])
                    if (auto value = FormValue::fromControlState(document, control, true))
                        populator->addItem(std::move(value));
            states.push_back(std::move(populator));
        }
    }
    return states;
}

FormStates captureFormStates(ScriptDocument* document, Browser& browser)
{
    return formStatesOf(document, captureFrameForms(browser));
}

} // namespace ostrel
