#pragma once
// The state of every form of a page and its frames, read in one round trip per frame: one
// FormPopulator per form, in the order form populators count forms (the top document's forms,
// then each frame's, depth first), each with a FormValue per control as recording keeps it.
// Recording compares the state when the page loaded with the state when the tester leaves it.
//
// A frame's forms travel as the JSON text the page gives for them (frameFormsExpression), so a
// page hook can report the forms of its own frame the moment the tester acts there, and the
// states of the whole page can be put together from the frames' latest reports.

#include "core/browser/BrowserHandles.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class Browser;
class FormPopulator;
class ScriptDocument;

using FormStates = std::vector<std::unique_ptr<FormPopulator>>;

// One frame's forms as the page gave them: the JSON value of frameFormsExpression.
struct FrameForms {
    FrameId frame;
    std::string json;
};

// Hidden fields are left out (the page, not the tester, fills them). Frames that cannot be read
// are skipped. Throws GenericException when the browser has no page. Blocks.
[[nodiscard]] FormStates captureFormStates(ScriptDocument* document, Browser& browser);
// The forms of each frame of the page, in frame order; frames that cannot be read are left out.
// Throws GenericException when the browser has no page. Blocks.
[[nodiscard]] std::vector<FrameForms> captureFrameForms(Browser& browser);
// The populators of the frames' forms, in the order given, numbered across the frames. A frame
// whose text is no list of forms adds none (it is outside input).
[[nodiscard]] FormStates formStatesOf(ScriptDocument* document, const std::vector<FrameForms>& frames);
// A JavaScript expression whose value is the frame's forms, [[form name, [control state, ...]], ...].
[[nodiscard]] const std::wstring& frameFormsExpression();

} // namespace ostrel
