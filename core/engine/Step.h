#pragma once
// Groups the items that play together and repeats them: a fixed number of times, or once for
// each value of a variable fed by a data source, advancing that variable on each pass. The
// engine counts the passes as play leaves the step (incrementRepetitionCount, isFinished) and
// starts the next one (newIteration); the step keeps one execution record per pass.

#include "core/engine/Playable.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

class Step : public Playable {
    OSTREL_DECLARE_SERIAL(Step)
public:
    enum RepeatType : std::int32_t { REPEAT_NONE = 0, REPEAT_FIXED = 1, REPEAT_OVER_VALUES = 2 };
    static constexpr unsigned MAX_REPETITIONS = 32767;

    Step();
    Step(ScriptDocument* document, std::wstring name);
    ~Step() override;

    [[nodiscard]] Step* asStep() override { return this; }
    [[nodiscard]] const Step* asStep() const override { return this; }

    [[nodiscard]] const std::wstring& getName() const { return m_name; }
    void setName(const std::wstring& name) { m_name = name; }
    [[nodiscard]] unsigned getRepetitions() const { return static_cast<unsigned>(m_repetitions); }
    // Values above 32767 are stored as 32767.
    void setRepetitions(unsigned repetitions);
    [[nodiscard]] const std::int32_t& getRepeatType() const { return m_repeatType; }
    void setRepeatType(const std::int32_t& type) { m_repeatType = type; }
    [[nodiscard]] const std::wstring& getRepeatVariable() const { return m_repeatVariable; }
    void setRepeatVariable(const std::wstring& name) { m_repeatVariable = name; }
    [[nodiscard]] const bool& getIncrementAutomatically() const { return m_incrementAutomatically; }
    void setIncrementAutomatically(const bool& increment) { m_incrementAutomatically = increment; }
    [[nodiscard]] const bool& getIncrementAll() const { return m_incrementAll; }
    void setIncrementAll(const bool& incrementAll) { m_incrementAll = incrementAll; }
    [[nodiscard]] const std::int32_t& getExpanded() const { return m_expanded; }
    void setExpanded(const std::int32_t& expanded) { m_expanded = expanded; }
    [[nodiscard]] unsigned getCurrentRepetitionCount() const { return m_currentRepetitionCount; }

    void incrementRepetitionCount() { ++m_currentRepetitionCount; }
    // Asked when play leaves the step, right after incrementRepetitionCount. A repetition over
    // values ends once its source has handed out every value, and at the latest after as many
    // passes as the list holds values: what plays inside (a setter loading the list again, a
    // source rebound) cannot keep it going for ever.
    [[nodiscard]] bool isFinished();
    // True from the start of a repetition over this variable's values until its end: a list
    // loaded anew meanwhile would start the walk over.
    [[nodiscard]] bool isWalkingValuesOf(std::wstring_view variable) const;
    // Starts another pass: advances the repeat variable and opens the pass's record.
    void newIteration();
    // Ends the repetition early.
    void setFinished();
    [[nodiscard]] bool isDisabled() const;
    [[nodiscard]] bool noIterations();
    // Replaces the inherited children by clones the user owns.
    void override();

    bool execute() override;
    void skip() override;
    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    bool isAutoPause() override { return true; }

    // "repetitionCount" gives the pass counter (not a registered property).
    [[nodiscard]] std::wstring getProperty(std::wstring_view name) const override;
    // "repetitions" goes through setRepetitions (clamped; negative values refused), so that the
    // short member never wraps to a negative count.
    bool setProperty(std::wstring_view name, std::wstring_view value) override;
    // The common fragments, then Name, Repetitions and RepeatVariable when set.
    [[nodiscard]] std::wstring toXml() const override;
    // The step's own properties, in stored order.
    [[nodiscard]] static const PropertyTable<Step>& propertyTable();

    static log4cpp::Category& log;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    // The data source of the repeat variable, or null.
    [[nodiscard]] VariableDataSource* dataSource() const;
    // Puts the repeat variable's data source (if any) back to its first value.
    void resetDataSource();
    // The data source has handed out all values; true without a data source.
    [[nodiscard]] bool dataSourceOverflowed() const;
    // There have been as many passes as the repeat variable's list holds values (false when
    // its source keeps no list).
    [[nodiscard]] bool passedEveryValue() const;
    // Moves the data source on until it has no values left for the repeat variable.
    void exhaustDataSource();
    // Moves the repeat variable (or its whole data source) on for the next pass.
    void advanceRepeatVariable();
    // The repeat variable has a data source with at least one value.
    [[nodiscard]] bool hasValues() const;
    // The repeat variable's current value, when it exists.
    [[nodiscard]] std::optional<std::wstring> repeatVariableValue() const;

    unsigned m_currentRepetitionCount = 0;
    bool m_walkingValues = false;
    std::wstring m_repeatVariable;
    bool m_incrementAutomatically = true;
    std::int32_t m_repeatType = REPEAT_FIXED;
    std::wstring m_name { L"Step" };
    std::int16_t m_repetitions = 1;
    std::int32_t m_expanded = 0;
    bool m_incrementAll = true;
};

// The item as a step (subclasses included), or null: a dynamic_cast<Step*> for less.
[[nodiscard]] inline Step* stepOf(ScriptItem* item)
{
    Playable* playable = item ? item->asPlayable() : nullptr;
    return playable ? playable->asStep() : nullptr;
}

} // namespace ostrel
