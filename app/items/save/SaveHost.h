#pragma once
// What the save item needs of the program's document beyond ScriptDocument: defining and removing
// the variables it publishes during a write, the modified flag those changes must not disturb,
// and the script's own file. The program's document implements it beside ScriptDocument; a
// document without it gets no published variables and relative paths against the working folder.
// Called on the thread that plays the document.

#include <memory>
#include <string>

namespace ostrel {

class ScriptDocument;
class Variable;

class SaveHost {
public:
    SaveHost() = default;
    SaveHost(const SaveHost&) = delete;
    SaveHost& operator=(const SaveHost&) = delete;
    virtual ~SaveHost() = default;

    virtual std::shared_ptr<Variable> defineVariable(const std::wstring& name, const std::wstring& value) = 0;
    virtual void removeVariable(const std::wstring& name) = 0;
    [[nodiscard]] virtual bool isModified() const = 0;
    virtual void setModifiedFlag(bool modified = true) = 0;
    // The script's file; empty for a script never saved.
    [[nodiscard]] virtual const std::wstring& getPathName() const = 0;

    // The document's host, or null.
    [[nodiscard]] static SaveHost* hostOf(ScriptDocument* document);
};

} // namespace ostrel
