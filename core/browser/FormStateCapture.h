#pragma once
// The state of every form of a page and its frames, read in one round trip per frame: one
// FormPopulator per form, in the order form populators count forms (the top document's forms,
// then each frame's, depth first), each with a FormValue per control as recording keeps it.
// Recording compares the state when the page loaded with the state when the tester leaves it.

#include <memory>
#include <vector>

namespace ostrel {

class Browser;
class FormPopulator;
class ScriptDocument;

using FormStates = std::vector<std::unique_ptr<FormPopulator>>;

// Hidden fields are left out (the page, not the tester, fills them). Frames that cannot be read
// are skipped. Throws GenericException when the browser has no page. Blocks.
[[nodiscard]] FormStates captureFormStates(ScriptDocument* document, Browser& browser);

} // namespace ostrel
