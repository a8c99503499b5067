#pragma once
// The variable's properties dialog as the item commands ask for it: the windows' sheet host
// offers it besides PropertySheetHost (find it with of); a program without windows has none and
// makes no variable.

#include "app/tree/PropertySheetHost.h"

namespace ostrel {

class Variable;

class VariableEditor {
public:
    VariableEditor() = default;
    VariableEditor(const VariableEditor&) = delete;
    VariableEditor& operator=(const VariableEditor&) = delete;
    virtual ~VariableEditor() = default;

    // Name, value list and flags edited modally; true on OK, after the variable was changed.
    // Filing it in the document is the caller's task.
    virtual bool editVariable(Variable& variable) = 0;

    // The sheet host's editor, or null.
    [[nodiscard]] static VariableEditor* of(PropertySheetHost* sheets) { return dynamic_cast<VariableEditor*>(sheets); }
};

} // namespace ostrel
