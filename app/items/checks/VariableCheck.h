#pragma once
// Passes when the current value of a variable matches a regular expression (a case-sensitive
// search; an empty expression matches anything). Name and expression may hold variable
// references, expanded at check time.

#include "core/engine/CheckItem.h"

#include <string>

namespace ostrel {

class VariableCheck : public CheckItem {
    OSTREL_DECLARE_SERIAL(VariableCheck)
public:
    VariableCheck();
    explicit VariableCheck(ScriptDocument* document);
    ~VariableCheck() override;

    [[nodiscard]] const std::wstring& getVariableName() const { return m_variableName; }
    void setVariableName(const std::wstring& name) { m_variableName = name; }
    [[nodiscard]] const std::wstring& getRegex() const { return m_regex; }
    void setRegex(const std::wstring& regex) { m_regex = regex; }

    // A missing variable checks the empty value and files a warning on the context; an
    // expression that does not compile fails with "Regex failed to execute".
    [[nodiscard]] std::unique_ptr<CheckResult> check(Playable* context) override;

    // The check's texts, in stored order.
    [[nodiscard]] static const PropertyTable<VariableCheck>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    std::wstring m_variableName;
    std::wstring m_regex;
};

} // namespace ostrel
