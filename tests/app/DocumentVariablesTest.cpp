/*
 * Checks how a document stores, expands and steps through its named variables, and how value lists
 * attached to them as data sources supply their values. Some tests start from a fixture document
 * whose "list" variable already has such a source and whose view hints are collected in a vector;
 * the others build a bare document. Definitions, properties and increments change a variable or
 * the position in its list, and a later expansion or lookup shows the result. No document is
 * shared between tests, but the log category is, so the capture class restores its priority and
 * appenders when it ends.
 */
#include "app/shell/OstrelDoc.h"

#include "core/engine/ExecutionContext.h"
#include "core/engine/Increment.h"
#include "base/Logging.h"
#include "core/model/ScriptItem.h"
#include "core/model/ValueListDataSource.h"
#include "core/model/Variable.h"
#include "core/model/VariableValueSet.h"

#include <log4cpp/Category.hh>
#include <log4cpp/OstreamAppender.hh>

#include <gtest/gtest.h>

#include <sstream>

namespace ostrel {
namespace {

// A document with "list" bound to a value list p, q, r.
struct VariablesDocument {
    std::vector<long> hints; // before the document, which outlives its views
    COstrelDoc doc;
    VariablesDocument()
    {
        // The callback captures this, so the fixture must stay where it was built: from anywhere
        // else it would still write to the hints of the first object.
        doc.setViewsUpdater([this](long hint, Persistent*) { hints.push_back(hint); });
        for (const wchar_t* value : { L"p", L"q", L"r" })
            doc.variables().addValueToVariable(L"list", value);
        // Sets the current value to a text that is not in the list, so a test can tell the
        // variable's own value from a list entry.
        doc.defineVariable(L"list", L"current");
    }
};

// Everything the document's category logs at debug level and above, while it lives.
class LogCapture {
public:
    LogCapture()
        : m_category(COstrelDoc::log)
        , m_priority(m_category.getPriority())
    {
        m_category.addAppender(m_appender); // not owned: removed again before it goes
        setLogPriority(m_category, log4cpp::Priority::DEBUG);
    }
    ~LogCapture()
    {
        m_category.removeAppender(&m_appender);
        setLogPriority(m_category, m_priority);
    }
    // A second object with the same saved state would restore the priority a second time when it
    // ends.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    [[nodiscard]] std::string text() const { return m_stream.str(); }

private:
    log4cpp::Category& m_category;
    // Must stay below m_category: members are initialized in declaration order, and this one is
    // read through that reference.
    log4cpp::Priority::Value m_priority;
    std::ostringstream m_stream;
    // Must stay below m_stream: it keeps the stream's address, and in this order it is destroyed
    // before the stream.
    log4cpp::OstreamAppender m_appender { "capture", &m_stream };
};

// Each row of the table is expanded on its own. Unknown names become empty text, while an unclosed
// "${x" and an empty "${}" stay as they were written.
TEST(DocumentVariables, ExpansionCases)
{
    VariablesDocument d;
    d.doc.defineVariable(L"x", L"1");
    d.doc.defineVariable(L"i", L"2");
    // Braces inside a name are paired: in "${a{b}c}" the first closing brace ends the inner pair
    // and the last one ends the reference.
    d.doc.defineVariable(L"a{b}c", L"braced");
    // A value that refers to its own name expands to nothing at all, so "${self}" gives "" and not
    // "x". The same holds for "id", whose text "guid=" is lost too.
    d.doc.defineVariable(L"self", L"${self}x");
    d.doc.defineVariable(L"id", L"guid=${id}");
    // These two refer to each other, which the rule for self-references does not catch; a limit on
    // substitutions has to end them.
    d.doc.defineVariable(L"ping", L"<${pong}>");
    d.doc.defineVariable(L"pong", L"[${ping}]");
    d.doc.defineVariable(L"outer", L"(${x})");
    d.doc.defineVariable(L"plain", L"no source");
    // An index counts from 0: with p, q, r, "[1]" is q, "[3]" is past the end and gives "", and
    // "[-1]" gives the variable's own value. An index may itself be a reference: i is 2, so
    // "${list[${i}]}" gives r. Without a data source the index is ignored.
    const struct {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        { L"a${x}b", L"a1b" },
        { L"a${missing}b", L"ab" },
        { L"${x", L"${x" },
        { L"before ${x} and ${x", L"before 1 and ${x" },
        { L"${}", L"${}" },
        { L"${a{b}c}", L"braced" },
        { L"${list[1]}", L"q" },
        { L"${list[3]}", L"" },
        { L"${list[-1]}", L"current" },
        { L"${list[${i}]}", L"r" },
        { L"${plain[2]}", L"no source" },
        { L"${self}", L"" },
        { L"${id}", L"" },
        { L"${outer}", L"(1)" },
        { L"no references", L"no references" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        EXPECT_EQ(d.doc.expandVariables(c.text), c.expected);
    }
    // Variables that refer to each other end after a bounded number of substitutions.
    const std::wstring cyclic = d.doc.expandVariables(L"${ping}");
    // Which of the two names is left over depends on where the limit falls, so either is accepted.
    EXPECT_EQ(cyclic.find(L"${ping}") != std::wstring::npos || cyclic.find(L"${pong}") != std::wstring::npos, true);
    // Each substitution adds two characters around a seven-character reference, so n of them give
    // 2n + 7 characters; this allows fewer than 5000.
    EXPECT_LT(cyclic.size(), 10000U);
}

TEST(DocumentVariables, ExpansionRecordsEachValueInTheContext)
{
    COstrelDoc doc;
    doc.defineVariable(L"host", L"example.test");
    doc.defineVariable(L"url", L"http://${host}/");
    ExecutionContext context;
    EXPECT_EQ(doc.expandVariables(L"${url}", &context), L"http://example.test/");
    // The context receives the value as it was defined, before the reference inside it is
    // expanded; the host gets an entry of its own.
    EXPECT_EQ(context.getVariables().at(L"url"), L"http://${host}/");
    EXPECT_EQ(context.getVariables().at(L"host"), L"example.test");
}

TEST(DocumentVariables, DefineSetRemoveAndRename)
{
    VariablesDocument d;
    COstrelDoc& doc = d.doc;
    auto a = doc.defineVariable(L"a", L"1");
    // Defining an existing name changes the value of the same object, so pointers held elsewhere
    // stay valid.
    EXPECT_EQ(doc.defineVariable(L"a", L"2"), a);
    EXPECT_EQ(a->getValue(), L"2");
    doc.setVariableValue(L"b", L"3");
    EXPECT_EQ(d.hints.back(), hints::VARIABLE_VALUE_SET);
    // The names come out in alphabetical order, not in the order of definition, which was list, a,
    // b.
    EXPECT_EQ(doc.variables().names(), L"a,b,list");

    a->setName(L"renamed");
    doc.addVariable(a); // moves to its new name
    EXPECT_EQ(doc.getVariable(L"a"), nullptr);
    EXPECT_EQ(doc.getVariable(L"renamed"), a);
    auto other = std::make_shared<Variable>(&doc, L"renamed", L"other");
    doc.addVariable(other); // replaces the variable of that name
    EXPECT_EQ(doc.getVariable(L"renamed"), other);

    // Clears what the earlier definitions set, so that the flag checked below can only come from
    // the removal.
    doc.setModifiedFlag(false);
    doc.removeVariable(L"renamed");
    EXPECT_EQ(doc.getVariable(L"renamed"), nullptr);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(d.hints.back(), hints::VARIABLES_CHANGED);
    // An unknown variable yields this fixed text, not an empty string.
    EXPECT_EQ(doc.getDataSourceValue(L"nobody"), L"Unknown Value");
    EXPECT_FALSE(doc.hasDataSource(L"b"));
    EXPECT_TRUE(doc.hasDataSource(L"list"));
    // Reading moves the source on: the first call gives p and the next one q, so the order of
    // these two lines matters.
    EXPECT_EQ(doc.getDataSourceValue(L"list"), L"p");
    EXPECT_EQ(doc.getDataSourceValue(L"list"), L"q");
}

TEST(DocumentVariables, PropertiesOfVariablesAndTheirValueSets)
{
    VariablesDocument d;
    COstrelDoc& doc = d.doc;
    doc.defineVariable(L"plain", L"v");
    // "currentValue" is a position counted from 1, unlike the index in an expansion. With three
    // values 2 is accepted, while 0, 4 and x are refused and leave the position at 2. A variable
    // without a list reads 0, an unknown one reads empty.
    const struct {
        const wchar_t* variable;
        const wchar_t* property;
        const wchar_t* value;
        bool accepted;
        const wchar_t* current; // what "currentValue" reads afterwards
    } sets[] = {
        { L"list", L"currentValue", L"2", true, L"2" },
        { L"list", L"currentValue", L"0", false, L"2" },
        { L"list", L"currentValue", L"4", false, L"2" },
        { L"list", L"currentValue", L"x", false, L"2" },
        { L"plain", L"currentValue", L"1", false, L"0" },
        { L"nobody", L"currentValue", L"1", false, L"" },
    };
    for (const auto& c : sets) {
        SCOPED_TRACE(testing::Message() << toUtf8(c.variable) << " " << toUtf8(c.value));
        EXPECT_EQ(doc.variables().setVariableProperty(c.variable, c.property, c.value), c.accepted);
        EXPECT_EQ(doc.variables().getVariableProperty(c.variable, L"currentValue"), c.current);
    }
    // Setting the position also changes the variable's value: position 2 of p, q, r is q.
    EXPECT_EQ(doc.getVariable(L"list")->getValue(), L"q");
    EXPECT_EQ(doc.variables().getVariableProperty(L"list", L"valueCount"), L"3");
    EXPECT_EQ(doc.variables().getVariableProperty(L"plain", L"valueCount"), L"0");
    EXPECT_TRUE(doc.variables().setVariableProperty(L"plain", L"autoLink", L"true"));
    EXPECT_TRUE(doc.getVariable(L"plain")->getAutoLink());
    EXPECT_EQ(doc.variables().getVariableProperty(L"plain", L"value"), L"v");
    // Adding a value must extend the list the variable already has, not create a second source, so
    // the number of sources is checked before and after.
    ASSERT_EQ(doc.dataSources().map().size(), 1U);
    EXPECT_TRUE(doc.variables().addValueToVariable(L"list", L"s"));
    EXPECT_EQ(doc.variables().getVariableProperty(L"list", L"valueCount"), L"4");
    EXPECT_EQ(doc.dataSources().map().size(), 1U);
}

TEST(DocumentVariables, IncrementsMoveVariablesOnThroughTheirDataSources)
{
    VariablesDocument d;
    // The first increment gives p, not q, because no list value has been taken yet; the fixture's
    // "current" is not part of the list.
    for (const wchar_t* expected : { L"p", L"q", L"r" }) {
        SCOPED_TRACE(toUtf8(expected));
        EXPECT_TRUE(Increment::incrementVariable(L"list", &d.doc, Increment::STRATEGY_NEXT_LIST_VALUE, 0));
        EXPECT_EQ(d.doc.expandVariables(L"${list}"), expected);
    }
    d.doc.defineVariable(L"free", L"1");
    // The strategy needs a data source: a variable without one is refused just like an unknown
    // name.
    EXPECT_FALSE(Increment::incrementVariable(L"free", &d.doc, Increment::STRATEGY_NEXT_LIST_VALUE, 0));
    EXPECT_FALSE(Increment::incrementVariable(L"nobody", &d.doc, Increment::STRATEGY_NEXT_LIST_VALUE, 0));
}

TEST(DocumentVariables, BuiltInsAreCopiedAndAutoLinksOffered)
{
    // Declared before the document and so destroyed after it, because the document is handed the
    // map's address.
    COstrelDoc::VariableMap builtIns;
    auto session = std::make_shared<Variable>(nullptr, L"jsessionid", L"");
    session->setIsAutoVariable(true);
    builtIns[L"jsessionid"] = session;
    COstrelDoc doc;
    doc.variables().setBuiltIns(&builtIns);
    // The script takes the name first, to show that the reload still leaves a variable marked as
    // built-in under it.
    doc.defineVariable(L"jsessionid", L"script's own");
    doc.variables().reloadBuiltIns();
    const auto copy = doc.getVariable(L"jsessionid");
    ASSERT_NE(copy, nullptr);
    // The document must hold an object of its own: the shared one has no document, while the copy
    // belongs to this one.
    EXPECT_NE(copy, session);
    EXPECT_TRUE(copy->getFromBuiltIn());
    EXPECT_EQ(copy->getDocument(), &doc);

    struct Recorder : Linkable {
        std::vector<std::wstring> offered;
        bool linkTo(Variable& variable) override
        {
            offered.push_back(variable.getName());
            return false;
        }
    } recorder;
    doc.defineVariable(L"linked", L"x")->setAutoLink(true);
    doc.defineVariable(L"unlinked", L"y");
    doc.visitAutoLinkVariables(recorder);
    // The built-in is an auto variable but is not offered, so that flag is separate from the
    // auto-link flag.
    EXPECT_EQ(recorder.offered, std::vector<std::wstring> { L"linked" });
}

TEST(DocumentVariables, MaskedValuesStayOutOfTheLog)
{
    COstrelDoc doc;
    doc.defineVariable(L"password", L"first")->setObfuscateValues(true);
    // Starts after the definition above, so the text holds just what the two additions log.
    const LogCapture capture;
    doc.variables().addValueToVariable(L"password", L"s3cret-value");
    doc.variables().addValueToVariable(L"visible", L"plain-value");
    EXPECT_EQ(capture.text().find("s3cret-value"), std::string::npos);
    // Shows that added values do reach the capture; without it the check above would also pass if
    // nothing were logged.
    EXPECT_NE(capture.text().find("plain-value"), std::string::npos);
}

} // namespace
} // namespace ostrel
