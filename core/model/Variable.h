#pragma once
// A named text value of a script document. Items refer to it as "${name}"; setters, data sources
// and automation change its value during play. A variable may be bound to a data source (by the
// source's item id), which supplies the values play steps through. The document keeps its
// variables by name and stores them with the script (SerializeVariables); built-in variables are
// never stored with a script.

#include "core/model/Forward.h"
#include "core/archive/Persistent.h"
#include "core/model/PropertySource.h"
#include "core/model/PropertyTable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class VariableValueSet;

class Variable : public Persistent, public PropertySource {
    OSTREL_DECLARE_SERIAL(Variable)
public:
    static constexpr std::int32_t NO_DATASOURCE_ID = 0;
    // View hint sent before a variable is renamed.
    static constexpr long RENAME_HINT = 11;

    Variable();
    Variable(ScriptDocument* document, std::wstring name, std::wstring value);
    // Copies every member but fromBuiltIn (a copy starts as not built in; an assigned variable
    // keeps its own flag).
    Variable(const Variable& other);
    Variable& operator=(const Variable& other);
    ~Variable() override;

    [[nodiscard]] const std::wstring& getName() const { return m_name; }
    // Tells the document's views (hint 11) first, then renames.
    void setName(std::wstring name);
    [[nodiscard]] std::wstring getValue() const { return m_value; }
    void setValue(std::wstring value) { m_value = std::move(value); }
    [[nodiscard]] std::int32_t getDataSourceId() const { return m_dataSourceId; }
    // Binds the variable to another source: the document counts a reference to the new source and
    // releases the old one (which it removes once nothing references it).
    void setDataSourceId(std::int32_t id);
    [[nodiscard]] bool getAutoLink() const { return m_autoLink; }
    void setAutoLink(bool autoLink) { m_autoLink = autoLink; }
    [[nodiscard]] bool getIsAutoVariable() const { return m_isAutoVariable; }
    void setIsAutoVariable(bool isAuto) { m_isAutoVariable = isAuto; }
    [[nodiscard]] const std::wstring& getAutoVariableExpression() const { return m_autoVariableExpression; }
    void setAutoVariableExpression(std::wstring expression) { m_autoVariableExpression = std::move(expression); }
    [[nodiscard]] bool getObfuscateValues() const { return m_obfuscateValues; }
    void setObfuscateValues(bool obfuscate) { m_obfuscateValues = obfuscate; }
    [[nodiscard]] long getLoadedFromId() const { return m_loadedFromId; }
    void setLoadedFromId(long id) { m_loadedFromId = id; }
    [[nodiscard]] bool getFromBuiltIn() const { return m_fromBuiltIn; }
    void setFromBuiltIn(bool fromBuiltIn) { m_fromBuiltIn = fromBuiltIn; }
    [[nodiscard]] bool getSaveValues() const { return m_saveValues; }
    void setSaveValues(bool saveValues) { m_saveValues = saveValues; }
    [[nodiscard]] ScriptDocument* getDocument() const { return m_document; }
    void setDocument(ScriptDocument* document) { m_document = document; }

    // Values in the bound source: how many, and the 1-based position of the value taken last
    // (-1 when there is no source or set, the set is empty or no value was taken yet).
    [[nodiscard]] std::size_t getValueCount() const;
    [[nodiscard]] int getCurrentIndex() const;

    // When the value is not empty and the text equals it: the text becomes "${name}", true.
    bool link(std::wstring& text) const;
    // When the value is not empty and occurs in the text: every occurrence becomes "${name}", true.
    bool linkIn(std::wstring& text) const;

    // The properties by name, each gated by the version of the file being read.
    void Serialize(CXArchive& archive) override;

    static log4cpp::Category& log;

    // The variable's properties, in stored order.
    [[nodiscard]] static const PropertyTable<Variable>& propertyTable();

protected:
    // The bound source's value set for this name; null without document, source or set.
    [[nodiscard]] VariableValueSet* getValueSet() const;

private:
    bool m_saveValues = true;
    long m_loadedFromId = 0;
    bool m_fromBuiltIn = false;
    std::wstring m_autoVariableExpression;
    bool m_isAutoVariable = false;
    std::wstring m_name;
    std::wstring m_value;
    std::int32_t m_dataSourceId = NO_DATASOURCE_ID;
    bool m_obfuscateValues = false;
    bool m_autoLink = false;
    ScriptDocument* m_document = nullptr;
};

// Offers every auto-link variable, in name order, to the item's linkTo (what documents do for
// visitAutoLinkVariables when an item is added).
void offerAutoLinkVariables(const std::map<std::wstring, std::shared_ptr<Variable>>& variables, Linkable& item);

// Stores or loads the document's variables inside "Variables": a count, then each stored variable's
// own fields (no class information). Built-in variables and those whose saveValues is false are
// neither stored nor counted. Loading replaces variables of the same name.
void SerializeVariables(std::map<std::wstring, std::shared_ptr<Variable>>& variables, CXArchive& archive);

// The end of a "${name}" reference whose name starts at `from`: the first "}" at brace depth 0, so
// that nested references inside the name are passed over; npos when the reference is not closed.
[[nodiscard]] std::size_t variableReferenceEnd(std::wstring_view text, std::size_t from);

} // namespace ostrel
