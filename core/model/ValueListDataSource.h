#pragma once
// A data source over one fixed list of values, shared by every variable bound to it: all names
// step through the same list at the same position.

#include "core/model/VariableDataSource.h"
#include "core/model/VariableValueSet.h"

#include <memory>

namespace ostrel {

class ValueListDataSource : public VariableDataSource {
    OSTREL_DECLARE_SERIAL(ValueListDataSource)
public:
    ValueListDataSource();
    explicit ValueListDataSource(ScriptDocument* document);

    // The list's next value (cycling, converted); names are not used.
    std::wstring increment(std::wstring_view name) override;
    [[nodiscard]] bool isExhausted(std::wstring_view name) override;
    [[nodiscard]] bool isOverflowed(std::wstring_view name) override;
    void reset(std::wstring_view name) override;
    // Back to the first value: nextValue 0, the set not overflowed.
    void reset() override;
    [[nodiscard]] VariableValueSet* getValueSet(std::wstring_view name) override;
    void addValue(std::wstring value) { m_valueSet->addValue(std::move(value)); }
    [[nodiscard]] VariableValueSet& valueSet() { return *m_valueSet; }
    [[nodiscard]] int getNextValue() const { return m_nextValue; }

    static log4cpp::Category& log;

protected:
    // "nextValue", then the value set as an object. A stored null set is read as an empty one.
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void init();

    std::unique_ptr<VariableValueSet> m_valueSet;
    std::int32_t m_nextValue = 0;
};

} // namespace ostrel
