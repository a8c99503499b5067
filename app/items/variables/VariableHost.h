#pragma once
// What the items that fill variables need of the program's document beyond ScriptDocument:
// defining variables, registering the data sources they make, and the script's own path (for
// files named relative to it). The program's document implements it; items find it with hostOf
// and do nothing without one. Called on the thread that plays the document.

#include <memory>
#include <string>

namespace ostrel {

class ScriptDocument;
class Variable;
class VariableDataSource;

class VariableHost {
public:
    VariableHost() = default;
    VariableHost(const VariableHost&) = delete;
    VariableHost& operator=(const VariableHost&) = delete;
    virtual ~VariableHost() = default;

    // The existing variable with its value set, or a new one.
    virtual std::shared_ptr<Variable> defineVariable(const std::wstring& name, const std::wstring& value) = 0;
    // As defineVariable, then the views learn of the new value.
    virtual void setVariableValue(const std::wstring& name, const std::wstring& value) = 0;
    // The document owns the source from then on, under the source's item id.
    virtual void addDataSource(std::unique_ptr<VariableDataSource> source) = 0;
    // Sets the automatic variables from the page now shown (after every page while playing).
    virtual void updateAutomaticVariables() = 0;
    // The script file's path; empty for a script never saved.
    [[nodiscard]] virtual const std::wstring& getPathName() const = 0;

    [[nodiscard]] static VariableHost* hostOf(ScriptDocument* document);
};

} // namespace ostrel
