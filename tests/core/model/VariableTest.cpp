/*
 * Pins down how script variables behave: stepping through the values of a data source, turning
 * values into ${name} references, counting who uses a source, and being stored and loaded. A
 * VariableValueSet holds the values and the position; a data source wraps it, and a Variable
 * reaches a source only through an id that the document resolves. The storing tests write a
 * variable map into an archive and read it back into a fresh one, in binary and XML form and at
 * older file versions. The last tests feed XML typed by hand, to show that the data and not the
 * stored count decides where reading stops.
 */
#include "core/archive/ByteStream.h"
#include "core/archive/CXMLArchive.h"
#include "core/model/ValueListDataSource.h"
#include "core/model/Variable.h"
#include "core/model/VariableValueSet.h"
#include "core/model/WrittenFormat.h"

#include "tests/support/ArchiveForms.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Lies above the highest version in the VersionGates table (30023), so documents set to it store
// and load every field.
constexpr int CURRENT_VERSION = 30200;

// Registers the new source with the document before returning it, because variables find a source
// by its id through the document. The document shares ownership, so callers may drop the returned
// pointer.
std::shared_ptr<ValueListDataSource> listSource(TestDocument& document, std::initializer_list<const wchar_t*> values)
{
    auto source = std::make_shared<ValueListDataSource>(&document);
    for (const auto* value : values)
        source->addValue(value);
    document.addDataSource(source);
    return source;
}

} // namespace

TEST(VariableValueSet, StepsThroughValuesAndStaysOverflowedUntilReset)
{
    TestDocument document;
    const auto source = listSource(document, { L"a", L"b", L"c" });
    Variable variable(&document, L"user", L"");
    variable.setDataSourceId(source->getId());
    // Having a source is not enough to have a position: the index stays at -1 until the first
    // increment.
    EXPECT_EQ(variable.getCurrentIndex(), -1);
    EXPECT_EQ(variable.getValueCount(), 3u);

    // The index counts the values handed out in the current round. Handing out c, the last of
    // three, already sets the overflow flag, while the index stays at 3; the wrap comes with the
    // next call, which gives a and index 1. The flag then stays set through the second round.
    const struct {
        const wchar_t* value;
        bool overflowed;
        int index;
    } steps[] = { { L"a", false, 1 }, { L"b", false, 2 }, { L"c", true, 3 }, { L"a", true, 1 }, { L"b", true, 2 } };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << toUtf8(step.value) << " " << step.index);
        EXPECT_EQ(source->increment(L"user"), step.value);
        EXPECT_EQ(source->isOverflowed(L"user"), step.overflowed);
        EXPECT_EQ(variable.getCurrentIndex(), step.index);
    }
    // Clears the position as well as the flag: the index was 2, so without the reset the next
    // value would be c and not a.
    source->reset(L"user");
    EXPECT_FALSE(source->isOverflowed(L"user"));
    EXPECT_EQ(source->increment(L"other name shares the position"), L"a");

    // An empty set answers with an empty text instead of failing and reports both end states, so a
    // loop that runs until overflow ends after one step.
    VariableValueSet empty;
    EXPECT_EQ(empty.nextValue(), L"");
    EXPECT_TRUE(empty.isOverflowed());
    EXPECT_TRUE(empty.isExhausted());
}

// Exhausted means that the last value has been handed out, not that a further call fails: after b
// the next increment wraps round to a.
TEST(VariableValueSet, ExhaustedAfterLastValueAndListSourceDefaults)
{
    TestDocument document;
    const auto source = listSource(document, { L"a", L"b" });
    EXPECT_EQ(source->increment(L"x"), L"a");
    EXPECT_FALSE(source->isExhausted(L"x"));
    EXPECT_EQ(source->increment(L"x"), L"b");
    EXPECT_TRUE(source->isExhausted(L"x"));
    EXPECT_EQ(source->increment(L"x"), L"a");
    // The form without a name resets as well. One value of the new round was already taken, so b
    // would follow otherwise.
    source->reset();
    EXPECT_FALSE(source->isExhausted(L"x"));
    EXPECT_EQ(source->increment(L"x"), L"a");

    // A source without values acts like the empty set: it gives an empty text and overflows at the
    // first step.
    ValueListDataSource fresh(&document);
    EXPECT_EQ(fresh.increment(L"x"), L"");
    EXPECT_TRUE(fresh.isOverflowed(L"x"));
    EXPECT_TRUE(fresh.valueSet().getSaveValues());
    EXPECT_EQ(fresh.getProperty(L"itemType"), L"ValueListDataSource");

    // The base class has no value set, hence the null pointer. It still reports itself exhausted
    // and overflowed, so callers can step through it like any other source without waiting for an
    // end that never comes.
    VariableDataSource base;
    EXPECT_EQ(base.increment(L"x"), L"");
    EXPECT_TRUE(base.isExhausted(L"x"));
    EXPECT_TRUE(base.isOverflowed(L"x"));
    EXPECT_FALSE(base.isReadOnly());
    EXPECT_EQ(base.getValueSet(L"x"), nullptr);
}

TEST(VariableValueSet, Conversions)
{
    // Numbers are read from the front, after leading white space, and what follows is dropped:
    // "12abc" gives 12. Blank text counts as zero, while text that starts with something else
    // gives an error text as its value, not an exception. 9000000000 does not fit into 32 bits, so
    // integers need a wider type. Type 7 stands for any type the set does not know.
    const struct {
        std::uint32_t type;
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        { VariableValueSet::NONE, L" 007 ", L" 007 " },
        { VariableValueSet::INTEGER, L"007", L"7" },
        { VariableValueSet::INTEGER, L"12abc", L"12" },
        { VariableValueSet::INTEGER, L"  -42", L"-42" },
        { VariableValueSet::INTEGER, L"  ", L"0" },
        { VariableValueSet::INTEGER, L"", L"0" },
        { VariableValueSet::INTEGER, L"x1", L"Conversion error!" },
        { VariableValueSet::INTEGER, L"9000000000", L"9000000000" },
        { VariableValueSet::FLOAT, L"1.5", L"1.500000" },
        { VariableValueSet::FLOAT, L" \t", L"0.000000" },
        { VariableValueSet::FLOAT, L"2.25kg", L"2.250000" },
        { VariableValueSet::FLOAT, L"abc", L"Conversion error!" },
        { 7, L"1", L"Error: unknown conversion type!" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " '" << toUtf8(c.text) << "'");
        // A new set for each row, since type, values and position would carry over. Calling
        // convert directly and stepping to the added value must give the same text.
        VariableValueSet set(L"n");
        set.setConversionType(c.type);
        EXPECT_EQ(set.convert(c.text), c.expected);
        set.addValue(c.text);
        EXPECT_EQ(set.nextValue(), c.expected);
    }
}

// link replaces the text only if all of it equals the value, while linkIn replaces each occurrence
// inside it. Both compare case and leave the text alone when they return false. An empty value
// must not match, as it would be found at every position. Matches are taken from the left without
// overlap, so "aa" in "aaa" leaves one a behind.
TEST(Variable, LinkAndLinkIn)
{
    const struct {
        const wchar_t* value;
        const wchar_t* text;
        bool linked;
        const wchar_t* linkResult;
        bool linkedIn;
        const wchar_t* linkInResult;
    } cases[] = {
        { L"bob", L"bob", true, L"${user}", true, L"${user}" },
        { L"1", L"a1b1", false, L"a1b1", true, L"a${user}b${user}" },
        { L"", L"", false, L"", false, L"" },
        { L"", L"bob", false, L"bob", false, L"bob" },
        { L"bob", L"Bob", false, L"Bob", false, L"Bob" },
        { L"aa", L"aaa", false, L"aaa", true, L"${user}a" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << toUtf8(c.value) << " in " << toUtf8(c.text));
        const Variable variable(nullptr, L"user", c.value);
        std::wstring text = c.text;
        EXPECT_EQ(variable.link(text), c.linked);
        EXPECT_EQ(text, c.linkResult);
        // Starts again from the original text, because link may have rewritten it: "bob" is
        // "${user}" by now, and linkIn would find nothing in it.
        text = c.text;
        EXPECT_EQ(variable.linkIn(text), c.linkedIn);
        EXPECT_EQ(text, c.linkInResult);
    }
}

TEST(Variable, DataSourceReferencesAreCountedAndUnusedSourcesRemoved)
{
    TestDocument document;
    // The pointer returned by listSource is gone after this statement, so from here on only the
    // document keeps the sources alive. That is why the checks below fetch them by id each time.
    const long first = listSource(document, { L"a" })->getId();
    const long second = listSource(document, { L"b" })->getId();
    Variable one(&document, L"one", L"");
    Variable two(&document, L"two", L"");
    one.setDataSourceId(first);
    two.setDataSourceId(first);
    EXPECT_EQ(document.getDataSource(first)->getRefCount(), 2);
    one.setDataSourceId(first); // unchanged: no second reference
    EXPECT_EQ(document.getDataSource(first)->getRefCount(), 2);

    // Changing the source gives back the old reference and takes a new one: the first source goes
    // from 2 to 1, the second from 0 to 1.
    one.setDataSourceId(second);
    EXPECT_EQ(document.getDataSource(first)->getRefCount(), 1);
    EXPECT_EQ(document.getDataSource(second)->getRefCount(), 1);
    // This was the last reference to the first source, so the document drops it. Pointers to a
    // source must not be kept across such a call unless they share ownership.
    two.setDataSourceId(Variable::NO_DATASOURCE_ID);
    EXPECT_EQ(document.getDataSource(first), nullptr) << "a source no variable uses is removed";
    EXPECT_TRUE(document.getDataSource(second)->isReferenced());
    // Sets the count to zero without removing the source; the next line still finds it in the
    // document.
    document.getDataSource(second)->resetCount();
    EXPECT_FALSE(document.getDataSource(second)->isReferenced());
}

TEST(Variable, CopyKeepsEverythingButTheBuiltInFlagAndRenameUpdatesViews)
{
    TestDocument document;
    Variable source(&document, L"user", L"bob");
    source.setObfuscateValues(true);
    source.setAutoVariableExpression(L"expr");
    // The flag stays behind both in copy construction and in assignment. It matters for storing:
    // SerializeVariables leaves out built-in variables, so a copy that kept the flag would be
    // missing from the saved script.
    source.setFromBuiltIn(true);
    const Variable copy(source);
    EXPECT_EQ(copy.getName(), L"user");
    EXPECT_TRUE(copy.getObfuscateValues());
    EXPECT_EQ(copy.getAutoVariableExpression(), L"expr");
    EXPECT_FALSE(copy.getFromBuiltIn());
    Variable assigned;
    assigned = source;
    EXPECT_FALSE(assigned.getFromBuiltIn());
    EXPECT_EQ(assigned.getValue(), L"bob");

    // Renaming tells the views once. The count of 1 also shows that the setters called above sent
    // no update of their own.
    source.setName(L"renamed");
    ASSERT_EQ(document.viewUpdates.size(), 1u);
    EXPECT_EQ(document.viewUpdates[0].first, Variable::RENAME_HINT);
    EXPECT_EQ(source.getProperty(L"obfuscate"), L"true");
    EXPECT_EQ(source.getProperty(L"itemType"), L"Variable");
}

TEST(SerializeVariables, StoresOnlyTheScriptsOwnVariablesInBothForms)
{
    for (const auto form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        TestDocument document;
        document.setVersion(CURRENT_VERSION);
        ScriptDocument::VariableMap variables;
        // Files each variable under its own name and returns it, so that single properties can be
        // set on it afterwards.
        auto add = [&](const wchar_t* name, const wchar_t* value) {
            auto variable = std::make_shared<Variable>(&document, name, value);
            variables[name] = variable;
            return variable;
        };
        // The line break and the trailing blank must survive in both forms, so the value may not
        // be trimmed or have its line ends changed.
        auto full = add(L"user", L"line1\r\nline2 ");
        // No source is added to this document: the id is stored as a plain number and comes back
        // whether or not a source answers to it.
        full->setDataSourceId(17);
        full->setObfuscateValues(true);
        full->setAutoLink(true);
        full->setIsAutoVariable(true);
        full->setAutoVariableExpression(L"name=\"(.*)\"");
        // Built-in variables and those with saving switched off are left out. The variable with an
        // empty value is stored all the same, since having no text is no reason to lose it.
        add(L"builtin", L"x")->setFromBuiltIn(true);
        add(L"transient", L"y")->setSaveValues(false);
        add(L"empty", L"");

        const auto bytes = storeArchive(form, &document, [&](CXArchive& ar) { SerializeVariables(variables, ar); });
        ScriptDocument::VariableMap loaded;
        // An entry of the same name is already there, without a document. Loading must replace it,
        // not keep it or add a second one.
        loaded[L"user"] = std::make_shared<Variable>(nullptr, L"user", L"replaced");
        loadArchive(form, bytes, &document, [&](CXArchive& ar) { SerializeVariables(loaded, ar); });

        ASSERT_EQ(loaded.size(), 2u);
        const Variable& user = *loaded.at(L"user");
        EXPECT_EQ(user.getValue(), L"line1\r\nline2 ");
        EXPECT_EQ(user.getDataSourceId(), 17);
        EXPECT_TRUE(user.getObfuscateValues());
        EXPECT_TRUE(user.getAutoLink());
        EXPECT_TRUE(user.getIsAutoVariable());
        EXPECT_EQ(user.getAutoVariableExpression(), L"name=\"(.*)\"");
        EXPECT_TRUE(user.getSaveValues());
        // The loaded variable belongs to the document being loaded, not to the null document of
        // the entry it replaced.
        EXPECT_EQ(user.getDocument(), &document);
        EXPECT_EQ(loaded.at(L"empty")->getValue(), L"");
    }
}

TEST(SerializeVariables, MatchesTheWorkedXmlExample)
{
    TestDocument document;
    ScriptDocument::VariableMap variables { { L"user", std::make_shared<Variable>(&document, L"user", L"bob") } };
    CByteArrayStream stream;
    {
        // The header opens the script and tail closes it, so the variables must come in between.
        // The archive is closed and gone before the stream's bytes are taken.
        CXMLArchive ar(stream, ArchiveMode::Store);
        ar.out(CXArchive::Header { 1, 2, 3 });
        SerializeVariables(variables, ar);
        ar.tail();
        ar.close();
    }
    EXPECT_EQ(asText(stream.detach()), readFileBytes(fixturesDir() / "archive" / "variables.ox"));
}

// Each field joins at its own file version; older files leave it at its default.
TEST(SerializeVariables, VersionGates)
{
    // The versions come in pairs around each change: at 20407 autoLink is still missing, at 20408
    // it is there. A field that joins at a new version needs a row on either side of it.
    const struct {
        int version;
        bool dataSource, obfuscate, autoLink, autoVariable, saveValuesRead;
    } gates[] = {
        { 20400, false, false, false, false, false },
        { 20401, true, false, false, false, false },
        { 20402, true, true, false, false, false },
        { 20407, true, true, false, false, false },
        { 20408, true, true, true, false, false },
        { 20600, true, true, true, false, false },
        { 20601, true, true, true, true, false },
        { 30022, true, true, true, true, false },
        { 30023, true, true, true, true, true },
    };
    for (const auto form : BOTH_FORMS) {
        for (const auto& gate : gates) {
            SCOPED_TRACE(testing::Message() << formName(form) << " " << gate.version);
            TestDocument document;
            document.setVersion(gate.version);
            // The fields under test get values that differ from their defaults, so a field that
            // was not read shows up: the source id is 5 if read and 0 if not.
            auto variable = std::make_shared<Variable>(&document, L"v", L"1");
            variable->setDataSourceId(5);
            variable->setObfuscateValues(true);
            variable->setAutoLink(true);
            variable->setIsAutoVariable(true);
            variable->setAutoVariableExpression(L"e");
            ScriptDocument::VariableMap variables { { L"v", variable },
                { L"w", std::make_shared<Variable>(*variable) } };
            // The copy is still called v. Without the new name both would be stored as v and end
            // up as one entry after loading.
            variables[L"w"]->setName(L"w");
            std::vector<std::uint8_t> bytes;
            {
                // Holds the writer to the old format until the end of this block. The document has
                // the same version, so the reader expects just the fields that were written.
                ForceWrittenFormat old(WrittenFormat { gate.version, 0, {} });
                bytes = storeArchive(form, &document, [&](CXArchive& ar) { SerializeVariables(variables, ar); });
            }
            ScriptDocument::VariableMap loaded;
            loadArchive(form, bytes, &document, [&](CXArchive& ar) { SerializeVariables(loaded, ar); });
            // If the reader took one field too many or too few, it would start the second variable
            // at the wrong place, so w guards the end of v.
            ASSERT_EQ(loaded.size(), 2u) << "the second variable starts where the first ends";
            for (const auto& [name, read] : loaded) {
                EXPECT_EQ(read->getValue(), L"1");
                EXPECT_EQ(read->getDataSourceId(), gate.dataSource ? 5 : 0);
                EXPECT_EQ(read->getObfuscateValues(), gate.obfuscate);
                EXPECT_EQ(read->getAutoLink(), gate.autoLink);
                EXPECT_EQ(read->getIsAutoVariable(), gate.autoVariable);
                // The expression joins together with the auto-variable flag at 20601; before that
                // it loads as empty.
                EXPECT_EQ(read->getAutoVariableExpression(), gate.autoVariable ? L"e" : L"");
                // Holds on both sides of the last gate: a variable saves its values by default,
                // and the stored one does too.
                EXPECT_TRUE(read->getSaveValues());
            }
        }
    }
}

TEST(ValueListDataSource, StoresItsListInBothFormsAndOldSetsHaveNoValues)
{
    for (const auto form : BOTH_FORMS) {
        for (const std::uint32_t schema : { 1u, 2u }) {
            SCOPED_TRACE(testing::Message() << formName(form) << " schema " << schema);
            TestDocument document;
            document.setVersion(CURRENT_VERSION);
            ValueListDataSource source(&document);
            source.addValue(L"a");
            source.addValue(L"");
            source.addValue(L" c\r\n");
            // Set after the values were added. Converted to an integer, the empty text would be 0,
            // but the checks below find the texts as they were added: conversion happens when a
            // value is handed out and leaves the stored list alone.
            source.valueSet().setConversionType(VariableValueSet::INTEGER);
            source.setProperty(L"nextValue", L"2");
            std::vector<std::uint8_t> bytes;
            {
                // Only the set's own schema is made old; the document version stays current, so
                // the difference in the loaded list comes from the schema alone.
                ForceWrittenFormat old(
                    WrittenFormat { WrittenFormat::CURRENT_DOCUMENT_VERSION, 0, { { "VariableValueSet", schema } } });
                bytes = storeArchive(form, &document, [&](CXArchive& ar) { ar.out(&source); });
            }
            bytes = forceStoredSchema(form, bytes, "VariableValueSet", schema);
            TestDocument other;
            other.setVersion(CURRENT_VERSION);
            loadArchive(form, bytes, &other, [&](CXArchive& ar) {
                std::unique_ptr<ValueListDataSource> read;
                ar.in(read);
                ASSERT_TRUE(read);
                EXPECT_EQ(read->getNextValue(), 2);
                VariableValueSet& set = read->valueSet();
                EXPECT_EQ(set.getConversionType(), VariableValueSet::INTEGER);
                // A set of schema 1 still brings its conversion type, and the source its position,
                // but the list is empty. The return leaves just this lambda, and the loops go on.
                if (schema == 1) {
                    EXPECT_EQ(set.getCount(), 0u);
                    return;
                }
                ASSERT_EQ(set.getCount(), 3u);
                EXPECT_EQ(set[1], L"");
                EXPECT_EQ(set[2], L" c\r\n");
                EXPECT_TRUE(set.getSaveValues());
            });
        }
    }
}

namespace {
// A request-like item whose URL follows a variable once linked.
class LinkProbe : public ScriptItem, public Linkable {
    OSTREL_DECLARE_SERIAL(LinkProbe)
public:
    using ScriptItem::ScriptItem;
    // Reports whether the address was changed, which is what linkIn returns.
    bool linkTo(Variable& variable) override { return variable.linkIn(m_url); }
    std::wstring m_url;
};
OSTREL_IMPLEMENT_SERIAL(LinkProbe, "LinkProbe", 1, &ScriptItem::s_runtimeClass)
} // namespace

TEST(Variable, AutoLinkVariablesAreOfferedToAddedLinkableItems)
{
    TestDocument document;
    auto user = std::make_shared<Variable>(&document, L"user", L"bob");
    user->setAutoLink(true);
    auto host = std::make_shared<Variable>(&document, L"host", L"example");
    // The variables must be in place before the item is added, because linking takes place inside
    // addItem.
    document.variables = { { L"user", user }, { L"host", host } };
    auto probe = std::make_unique<LinkProbe>(&document);
    probe->m_url = L"http://example/login?u=bob&v=bob";
    // addItem takes over the probe, which is null afterwards, so the result is looked at through
    // the returned item.
    const auto& added = static_cast<LinkProbe&>(*document.root().addItem(std::move(probe)));
    // The address does contain "example", so a host variable that was offered too would have
    // turned it into ${host}.
    EXPECT_EQ(added.m_url, L"http://example/login?u=${user}&v=${user}") << "host is not an auto-link variable";
}

namespace {

// Reads an XML script body (between the header and the end) with the current version: its
// variables first, then `rest` reads on; the element "after" (7) must follow.
void readXmlVariables(
    const std::string& body, const std::function<void(const ScriptDocument::VariableMap&, CXArchive&)>& rest)
{
    const std::string script
        = "<?xml version='1.0' encoding='UTF-8'?>\n<WebScript v='30201'>\n" + body + "\t<after>7</after>\n</WebScript>";
    TestDocument document;
    document.setVersion(CURRENT_VERSION);
    loadArchive(ArchiveForm::Xml, { script.begin(), script.end() }, &document, [&](CXArchive& ar) {
        ScriptDocument::VariableMap variables;
        SerializeVariables(variables, ar);
        rest(variables, ar);
        // Starts at 0, which is also what an absent number reads as. Only a reader standing
        // exactly behind the variables, and behind whatever `rest` took, gets the 7.
        std::int32_t after = 0;
        ar.in(L"after", after);
        EXPECT_EQ(after, 7);
    });
}

} // namespace

TEST(SerializeVariables, CountsBeyondTheDataStopWhereTheDataEnds)
{
    // Both counts are the largest of their kind, 32 bits without and with a sign. A reader that
    // reserved room or looped by them would run out of memory or time; the closing tag has to end
    // the list.
    readXmlVariables("\t<Variables>\n\t\t<count>4294967295</count>\n\t\t<name>a</name>\n\t\t<value>1</value>\n"
                     "\t</Variables>\n"
                     "\t<VariableValueSet v='2'>\n\t\t<name>n</name>\n\t\t<saveValues>true</saveValues>\n"
                     "\t\t<count>2147483647</count>\n\t\t<value/>\n\t\t<value>x</value>\n\t</VariableValueSet>\n",
        [](const ScriptDocument::VariableMap& variables, CXArchive& ar) {
            ASSERT_EQ(variables.size(), 1u);
            EXPECT_EQ(variables.at(L"a")->getValue(), L"1");
            std::unique_ptr<VariableValueSet> set;
            ar.in(set);
            ASSERT_TRUE(set);
            // The empty element is a value of its own and counts, so there are two, and just the
            // closing tag ends the list.
            ASSERT_EQ(set->getCount(), 2u);
            EXPECT_EQ((*set)[0], L"");
            EXPECT_EQ((*set)[1], L"x");
        });
}

// A script edited by hand whose count says fewer variables than it holds, or has none, keeps them all.
TEST(SerializeVariables, CountsShortOfTheDataReadEveryVariable)
{
    for (const std::string count : { "\t\t<count>1</count>\n", "" }) {
        SCOPED_TRACE(count.empty() ? "no count" : count);
        readXmlVariables("\t<Variables>\n" + count
                + "\t\t<name>a</name>\n\t\t<value>1</value>\n\t\t<name>b</name>\n\t\t<value>2</value>\n"
                  "\t\t<name>c</name>\n\t</Variables>\n",
            [](const ScriptDocument::VariableMap& variables, CXArchive&) {
                ASSERT_EQ(variables.size(), 3u);
                EXPECT_EQ(variables.at(L"b")->getValue(), L"2");
                // The element for c's value is absent, and the group's closing tag follows at
                // once; it reads as empty and does not cost the variable its place.
                EXPECT_EQ(variables.at(L"c")->getValue(), L"");
            });
    }
}
