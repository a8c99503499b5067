#pragma once
// Helpers the item pages share: the variable lists and marking a page changed when the user edits
// one of its fields. GUI thread only.

#include "ui/toolkit/PageFields.h"

#include <initializer_list>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace ostrel {

class CBasePropertyPage;
class ScriptDocument;

// The names of the document's variables that are not built in, in name order (none without a
// document).
void fillVariableNames(QComboBox& combo, ScriptDocument* document);

// Edits, choices and ticks in these controls mark the page modified.
void markModifiedOnEdit(CBasePropertyPage& page, std::initializer_list<QLineEdit*> edits,
    std::initializer_list<QComboBox*> combos, std::initializer_list<QCheckBox*> boxes);

} // namespace ostrel
