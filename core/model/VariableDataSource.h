#pragma once
// Base of the sources that hand out successive values for variables while a script plays. A
// source is a script item that the document keeps by item id; variables point to it through
// their dataSourceId, and the document counts those references and removes sources no variable
// uses. The base answers as a source without values: empty texts, exhausted and overflowed.
// Sources over other stores (the program's database source) derive from it.

#include "core/model/ScriptItem.h"

#include <string>
#include <string_view>

namespace ostrel {

class VariableValueSet;

class VariableDataSource : public ScriptItem {
    OSTREL_DECLARE_SERIAL(VariableDataSource)
public:
    VariableDataSource() = default;
    explicit VariableDataSource(ScriptDocument* document)
        : ScriptItem(document)
    {
    }

    // The next value for the variable of that name.
    virtual std::wstring increment(std::wstring_view name);
    [[nodiscard]] virtual bool isExhausted(std::wstring_view name);
    [[nodiscard]] virtual bool isOverflowed(std::wstring_view name);
    [[nodiscard]] virtual bool isReadOnly() const { return false; }
    virtual void reset(std::wstring_view name);
    virtual void reset();
    // The values for that name, when the source keeps them as a set; null otherwise.
    [[nodiscard]] virtual VariableValueSet* getValueSet(std::wstring_view name);

    // References from variables, maintained by the document. Each returns the new count.
    int addRef() { return ++m_refCount; }
    int releaseRef() { return --m_refCount; }
    void resetCount() { m_refCount = 0; }
    [[nodiscard]] bool isReferenced() const { return m_refCount > 0; }
    [[nodiscard]] int getRefCount() const { return m_refCount; }

private:
    int m_refCount = 0;
};

} // namespace ostrel
