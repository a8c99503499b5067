/*
 * Tests the current value of a document variable against a regular expression and returns the
 * outcome with a readable message. On a check the stored name is expanded and looked up, then the
 * expression is expanded and searched for in the value. A missing variable or an expression that
 * does not compile becomes a warning plus an ordinary result, not an exception. Archiving goes
 * through the property table, which lists both texts.
 */
#include "app/items/checks/VariableCheck.h"
#include "base/Text.h"
#include "app/tree/ItemMenus.h"
#include "core/model/ItemNodes.h"
#include "core/model/PropertyFields.h"

#include "core/engine/Playable.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/RegexUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Variable.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(VariableCheck, "VariableCheck", 1 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

namespace {
// "Check $name matches regex(expression)", both as stored.
std::wstring variableCheckLabel(const VariableCheck& check)
{
    return format(L"Check $%s matches regex(%s)", check.getVariableName(), check.getRegex());
}
} // namespace

// Its node; a check plays only inside its assertion.
OSTREL_DESCRIBE_NODE(VariableCheck,
    { .labelOf = nodeLabel<&variableCheckLabel>, .menuId = itemmenus::VARIABLE_CHECK, .pageId = 419, .image = 71 })

namespace {
log4cpp::Category& variableCheckLog = logCategory("VariableCheck");
constexpr std::wstring_view MATCHED = L"Variable $%s=%s matches regex(%s)";
constexpr std::wstring_view NOT_MATCHED = L"Variable $%s=%s failed to match regex(%s)";
constexpr std::wstring_view MISSING = L"Unable to locate variable %s specified in Regex Check";
constexpr std::wstring_view VARIABLE_REGEX_ERROR = L"Unable to execute Regex %s in VariableCheck: %s";
constexpr std::wstring_view FAILED_TO_EXECUTE = L"Regex failed to execute";

// A check may run without a context item; the warning then goes to the log instead of the item.
template <typename... Args> void warn(Playable* context, std::wstring_view fmt, const Args&... args)
{
    if (context)
        context->warning(fmt, args...);
    else
        logWarn(variableCheckLog, fmt, args...);
}
} // namespace

VariableCheck::VariableCheck() { propertyTable().declare(); }

VariableCheck::VariableCheck(ScriptDocument* document)
    : CheckItem(document)
{
    propertyTable().declare();
}

VariableCheck::~VariableCheck() = default;

const PropertyTable<VariableCheck>& VariableCheck::propertyTable()
{
    using P = ItemProperty<VariableCheck>;
    // Entries are archived in this order, so reordering them would change the layout of stored
    // files.
    static const P properties[] = {
        P(L"regex", &VariableCheck::m_regex, L""),
        P(L"variableName", &VariableCheck::m_variableName, L""),
    };
    static const PropertyTable<VariableCheck> table(L"VariableCheck", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(VariableCheck)

std::unique_ptr<CheckResult> VariableCheck::check(Playable* context)
{
    ScriptDocument* document = getDocument();
    // Without a document nothing is expanded and no variable is found, so the check runs the
    // expression as stored on an empty value.
    const auto expand
        = [document](const std::wstring& text) { return document ? document->expandVariables(text) : text; };
    const std::shared_ptr<Variable> variable = document ? document->getVariable(expand(m_variableName)) : nullptr;
    // Stays empty when the variable is missing; the check goes on, so the expression ^$ passes
    // even then.
    std::wstring value;
    if (variable)
        value = variable->getValue();
    else
        warn(context, MISSING, m_variableName);
    const std::wstring pattern = expand(m_regex);
    try {
        const bool matched = MiscUtils::checkRegexMatch(value, pattern, MiscUtils::RegexCase::Sensitive);
        // The message shows the expression as stored, not expanded: for the variable status with
        // value "200 OK" and the expression ^2 it reads "Variable $status=200 OK matches
        // regex(^2)".
        return result(matched, format(matched ? MATCHED : NOT_MATCHED, m_variableName, value, m_regex));
    } catch (const GenericException& error) { // the expression does not compile
        // The warning names the expanded pattern, as that is the text that was handed to the regex
        // engine.
        warn(context, VARIABLE_REGEX_ERROR, pattern, error.getMessage());
        return result(false, std::wstring(FAILED_TO_EXECUTE));
    }
}

void VariableCheck::serializePayload(CXArchive& archive, unsigned version)
{
    ScriptItem::serializePayload(archive, version);
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

} // namespace ostrel
