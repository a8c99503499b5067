#pragma once
// Which form fields the tester changed on a page: the forms as they were when the page loaded
// compared with the forms when the tester left it. Each changed form gives a FormPopulator that
// holds only the changed fields, so replay leaves alone what the page itself filled in.

#include "core/browser/FormStateCapture.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace ostrel {

class BrowseEvent;
class FormPopulator;
class ScriptDocument;

struct ChangedForm {
    std::unique_ptr<FormPopulator> populator;
    // Some of its fields turn autocompletion off: replay waits for the browser's autocomplete
    // window after populating them.
    bool autocompleteOff = false;
};

// The current form that matches the loaded one at position `position` of the loaded list: the
// only current form that is the same form; of several, the one at the same position when it is
// among them, else the first; null when none is.
[[nodiscard]] const FormPopulator* findMatchingForm(
    const FormStates& current, const FormPopulator& loaded, std::size_t position);

// A populator per form with changed fields, in the order of the loaded forms. Fields compare
// pairwise in order up to the shorter list; a pair whose names differ counts as changed. A changed
// check box that is the clicked element itself is left out (the click replays it). Fields that
// turn autocompletion off come last in their populator, keeping focus and sending events; each
// form keeps its own such fields.
[[nodiscard]] std::vector<ChangedForm> findChangedForms(
    ScriptDocument* document, const FormStates& loaded, const FormStates& current, const BrowseEvent* event);

} // namespace ostrel
