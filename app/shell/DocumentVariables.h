#pragma once
// The variables of one script document: the map by exact name, "${name}" expansion, the built-in
// variables copied in, and the bookkeeping that keeps each variable under its own name. The
// document owns one and forwards its variable operations here; data sources stay the document's.

#include "core/model/ScriptDocument.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace ostrel {

class COstrelDoc;
class ExecutionContext;

class DocumentVariables {
public:
    using Map = ScriptDocument::VariableMap;

    // Bounds the substitutions of one expansion: references that cycle through variables
    // (a -> b -> a) would otherwise never end.
    static constexpr int MAX_SUBSTITUTIONS = 1000;

    explicit DocumentVariables(COstrelDoc& document)
        : m_document(document)
    {
    }

    [[nodiscard]] std::shared_ptr<Variable> get(std::wstring_view name) const;
    [[nodiscard]] std::shared_ptr<Variable> find(const std::wstring& name) const;
    [[nodiscard]] const Map& map() const { return m_variables; }
    // For the archives, which read and write the map whole.
    [[nodiscard]] Map& archivedMap() { return m_variables; }
    void clear() { m_variables.clear(); }

    // Stores the variable under its own name (see the .cpp for renames and replacements).
    void add(std::shared_ptr<Variable> variable);
    // Erases it; false when there was none.
    bool remove(const std::wstring& name);
    // The existing variable with its value set, or a new one.
    std::shared_ptr<Variable> define(const std::wstring& name, const std::wstring& value);

    // The text with every reference replaced; each value used is recorded in `context` when given.
    [[nodiscard]] std::wstring expand(std::wstring_view text, ExecutionContext* context);

    void visitAutoLink(Linkable& item) const;
    // All names in map order, joined by "," without blanks.
    [[nodiscard]] std::wstring names() const;

    // Reads a number as "%d" does: leading blanks and a sign allowed, anything after the digits
    // ignored. False when no number starts the text.
    [[nodiscard]] static bool parseDecimal(std::wstring_view text, int& value);

    void setBuiltIns(const Map* builtIns) { m_builtIns = builtIns; }
    [[nodiscard]] const Map* builtIns() const { return m_builtIns; }
    // A copy of every built-in variable (flagged as such) replaces the variable of its name.
    void reloadBuiltIns();

private:
    [[nodiscard]] std::wstring valueOf(const std::wstring& name, int index, std::wstring_view text);

    COstrelDoc& m_document;
    Map m_variables;
    const Map* m_builtIns = nullptr;
};

} // namespace ostrel
