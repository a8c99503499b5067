#pragma once
// Moves variables to their next value when it plays: one named variable or every variable of the
// document. Its static operations are the one implementation of a variable's next value: from
// the variable's data source, the trailing number raised by one, or the trailing number replaced
// by random digits. Steps that repeat over values and the program's increment command use them.

#include "core/engine/Playable.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

class Increment : public Playable {
    OSTREL_DECLARE_SERIAL(Increment)
public:
    // The data source's next value when there is one, else as STRATEGY_RANDOM_INTEGER.
    static constexpr std::int32_t STRATEGY_DEFAULT = 0;
    // The trailing digits replaced by `precision` new digits.
    static constexpr std::int32_t STRATEGY_RANDOM_INTEGER = 1;
    // The data source's next value; nothing without one.
    static constexpr std::int32_t STRATEGY_NEXT_LIST_VALUE = 2;
    // The trailing number raised by one.
    static constexpr std::int32_t STRATEGY_NEXT_INTEGER = 3;

    Increment();
    explicit Increment(ScriptDocument* document);
    ~Increment() override;

    [[nodiscard]] const std::wstring& getVariableName() const { return m_variableName; }
    void setVariableName(const std::wstring& name) { m_variableName = name; }
    [[nodiscard]] const std::int32_t& getStrategy() const { return m_strategy; }
    void setStrategy(const std::int32_t& strategy) { m_strategy = strategy; }
    [[nodiscard]] const std::int32_t& getIsSpecific() const { return m_isSpecific; }
    void setIsSpecific(const std::int32_t& specific) { m_isSpecific = specific; }
    [[nodiscard]] const std::int32_t& getPrecision() const { return m_precision; }
    void setPrecision(const std::int32_t& precision) { m_precision = precision; }

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    // Moves on the named variable or every variable; always finishes at once.
    bool execute() override;

    // True when the variable was moved on. Without a document nothing happens (the program's
    // main window is not the library's to reach).
    static bool incrementVariable(
        std::wstring_view name, ScriptDocument* document, std::int32_t strategy, std::int32_t precision);
    // Moves on every variable loaded from that data source.
    static void incrementDataSource(long dataSourceId, ScriptDocument* document, std::int32_t strategy);

    static log4cpp::Category& log;

    // The item's own properties, in stored order.
    [[nodiscard]] static const PropertyTable<Increment>& propertyTable();

protected:
    static bool randomIncrement(std::wstring_view name, std::int32_t precision, ScriptDocument* document);
    static bool valueListIncrement(std::wstring_view name, ScriptDocument* document);
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    std::int32_t m_precision = 6;
    std::int32_t m_strategy = STRATEGY_DEFAULT;
    std::wstring m_variableName;
    std::int32_t m_isSpecific = 0;
};

} // namespace ostrel
