#pragma once
// The variables of one script document: the map by exact name, the source "${name}" expansion
// reads (VariableExpansion.h), the built-in variables copied in, the bookkeeping that keeps each variable under its own
// name, the properties scripts read and write, the automatic-increment marks and the automatic variables set from each
// page. The document owns one; callers that work on variables name it (COstrelDoc::variables). Data sources stay the
// document's. Runs on the document's thread.

#include "app/items/variables/PlayHandler.h"
#include "core/model/ScriptDocument.h"
#include "core/model/VariableSource.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class BrowserElements;
class COstrelDoc;

class DocumentVariables : public VariableSource {
public:
    using Map = ScriptDocument::VariableMap;

    explicit DocumentVariables(COstrelDoc& document)
        : m_document(document)
    {
    }

    [[nodiscard]] std::shared_ptr<Variable> get(std::wstring_view name) const;
    [[nodiscard]] std::shared_ptr<Variable> find(const std::wstring& name) const;
    [[nodiscard]] const Map& map() const { return m_variables; }
    // For the archives, which read and write the map whole.
    [[nodiscard]] Map& archivedMap() { return m_variables; }
    // Every variable and automatic-increment mark goes.
    void clear()
    {
        m_playHandlers.clear();
        m_variables.clear();
    }

    // Stores the variable under its own name (see the .cpp for renames and replacements).
    void add(std::shared_ptr<Variable> variable);
    // Erases it; false when there was none.
    bool remove(const std::wstring& name);
    // The existing variable with its value set, or a new one.
    std::shared_ptr<Variable> define(const std::wstring& name, const std::wstring& value);

    // --- what expansion reads ---
    [[nodiscard]] const Variable* findVariable(const std::wstring& name) const override;
    // The variable's own source, else the document-wide source when it knows the name.
    [[nodiscard]] VariableDataSource* dataSourceFor(std::wstring_view name) override;
    // The execution record of the engine's playing item.
    [[nodiscard]] UsedValues* playingItemValues() override;
    [[nodiscard]] log4cpp::Category& expansionLog() const override;

    void visitAutoLink(Linkable& item) const;
    // All names in map order, joined by "," without blanks.
    [[nodiscard]] std::wstring names() const;

    void setBuiltIns(const Map* builtIns) { m_builtIns = builtIns; }
    [[nodiscard]] const Map* builtIns() const { return m_builtIns; }
    // A copy of every built-in variable (flagged as such) replaces the variable of its name.
    void reloadBuiltIns();

    // Removes the variable with its automatic-increment marks; the document is modified and its
    // views are told. Nothing happens for a name that is not defined.
    void discard(const std::wstring& name);
    // A script's or the automation's access: "currentValue" moves the variable's data source to
    // that 1-based position ("valueCount" reads the number of values); other names are the
    // variable's own properties. False (or "") for an unknown variable or a bad position.
    bool setVariableProperty(const std::wstring& name, std::wstring_view property, std::wstring_view value);
    [[nodiscard]] std::wstring getVariableProperty(const std::wstring& name, std::wstring_view property);
    // Appends the value to the variable's value list (defining the variable and giving it a list
    // when needed); false when its source keeps no values for it.
    bool addValueToVariable(const std::wstring& name, const std::wstring& value);
    void linkVariableToScript(const std::wstring& name);
    // Every request whose host (or host without its port) is `value` refers to the host variable
    // instead (and to the port variable for the port, when one is named); the variables are
    // defined with the values replaced.
    void replaceValueWithVariable(const std::wstring& value, const std::wstring& portVariableName,
        const std::wstring& hostVariableName, bool includeProtocol);
    // Sets every automatic variable from the current page: all matches of its expression, or
    // nothing when the page has none. The engine states call it after every page.
    void updateAutomatic();

    // --- automatic-increment marks (the play handlers; no play step acts on them) ---
    using PlayHandlers = std::vector<std::unique_ptr<PlayHandler>>;
    [[nodiscard]] const PlayHandlers& getPlayHandlers() const { return m_playHandlers; }
    // For the file body, which reads and writes the marks whole.
    [[nodiscard]] PlayHandlers& archivedPlayHandlers() { return m_playHandlers; }
    // Adds a mark for an existing variable (a second call adds a second mark).
    void enableAutoIncrement(const std::wstring& name);
    // Removes the variable's first mark.
    void disableAutoIncrement(const std::wstring& name);
    // The variable's first mark, or null.
    [[nodiscard]] PlayHandler* findAutoIncrementHandler(const std::wstring& name) const;

private:
    // The literal every match of an automatic variable's expression starts with, or "".
    [[nodiscard]] static const std::string& automaticLiteral(const std::wstring& expression);
    // The automatic variables whose literal the page may hold, searched for in it. Apart from
    // updateAutomatic, which runs after every item: its setter would take room in that frame every
    // time, on a stack a load-test session keeps.
    [[gnu::noinline]] void setAutomatic(
        const std::vector<std::shared_ptr<Variable>>& automatic, const std::shared_ptr<BrowserElements>& page);

    COstrelDoc& m_document;
    Map m_variables;
    const Map* m_builtIns = nullptr;
    PlayHandlers m_playHandlers;
};

} // namespace ostrel
