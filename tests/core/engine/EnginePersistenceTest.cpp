// Both archive forms of everything the engine stores, and files of every older layout.
#include "core/engine/Increment.h"
#include "core/archive/ArchiveException.h"
#include "core/engine/JumpAction.h"
#include "core/engine/PlayContext.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "core/model/ExportSource.h"
#include "core/engine/Script.h"
#include "core/archive/SerializationFilter.h"
#include "core/engine/Step.h"
#include "core/engine/SuiteItem.h"
#include "core/model/Variable.h"
#include "core/model/WrittenFormat.h"
#include "tests/support/ArchiveForms.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestPlayable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <optional>

using namespace ostrel;
using namespace ostrel::test;

namespace {

constexpr int CURRENT = WrittenFormat::CURRENT_DOCUMENT_VERSION;

// Stores the object in one archive form and loads it back as a T. The format decides which layout
// the writer uses, storedSchemas then overwrites the schema numbers in the bytes, and loadVersion
// is the document version the reader goes by, so an old layout needs the three to agree. Without
// into, the item is loaded under a document that dies here and is detached before it is returned;
// with it, the item stays attached and the caller's document must outlive it.
template <typename T> std::unique_ptr<T> roundTrip(ArchiveForm form, Persistent& object, int loadVersion = CURRENT,
    WrittenFormat format = {}, const std::vector<std::pair<std::string, std::uint32_t>>& storedSchemas = {},
    TestDocument* into = nullptr)
{
    TestDocument writer;
    std::vector<std::uint8_t> bytes;
    {
        // The block ends the forced layout before loading starts, so only the write runs under it.
        ForceWrittenFormat forced(std::move(format));
        bytes = storeArchive(form, &writer, [&](CXArchive& ar) { ar.out(&object); });
    }
    // Forcing a schema for the writer changes the fields it writes; the number by which the reader
    // picks its layout is set here to match.
    for (const auto& [name, schema] : storedSchemas)
        bytes = forceStoredSchema(form, std::move(bytes), name, schema);
    TestDocument local;
    TestDocument& document = into ? *into : local;
    // Set before loading, since the reader takes or skips fields by the document's version.
    document.setVersion(loadVersion);
    std::unique_ptr<T> read;
    loadArchive(form, std::move(bytes), &document, [&](CXArchive& ar) { ar.in(read); });
    // The type is tested at compile time, so types that are not script items need no
    // setDocument(). A script item must let go of the local document, whose destruction at return
    // would leave it with a dangling pointer.
    if constexpr (std::is_base_of_v<ScriptItem, T>)
        if (!into && read)
            read->setDocument(nullptr); // the local document goes; ids stay
    return read;
}

// Apart from the id and the status the records are all alike, so tests call this again with other
// arguments to get the time and variables they expect.
std::unique_ptr<ExecutionContext> makeRecord(int id, ExecutionContext::Status status)
{
    auto record = std::make_unique<ExecutionContext>();
    record->setId(id);
    record->setParentId(2);
    record->setIterationIndex(1);
    record->setStatus(status);
    // The time is whole Unix seconds moved to the file time's own epoch: the ticks between the two
    // epochs plus 1700000000 times the ticks in a second.
    record->setTime(CFileTime { CFileTime::UNIX_EPOCH_TICKS + 1700000000ULL * CFileTime::TICKS_PER_SECOND });
    record->getVariables()[L"a"] = L"1";
    record->getVariables()[L"b"] = L"two";
    auto cascade = std::make_unique<ExecutionContext>();
    cascade->setItemId(9);
    cascade->setStatus(ExecutionContext::UP);
    // The nested record is filed under its own item id, 9, and its ownership moves into the outer
    // record.
    record->setCascade(9, std::move(cascade));
    return record;
}

// Every playable setting away from its default.
void setAll(Playable& item)
{
    // These values are the ones the predicates in playableGates() look for, so a change here needs
    // the same change there. Execution records are not among them; callers add those with
    // appendRecord().
    item.setTimeoutSeconds(7);
    item.setTimeoutEnabled(true);
    item.setTimeoutAction(std::make_unique<JumpAction>());
    item.setTargetWindow(L"popup");
    item.setItemName(L"name");
    item.setDocumentation(L"docs");
    item.setWaitForPageToLoad(true);
    item.setSourceLocation(L"src.ol");
    item.setRecordResponses(false);
    item.setQuiescenceTimeMs(900);
    item.setDisabled(true);
    item.setIgnoreErrors(true);
    item.setErrorFilter(L"err.*");
    item.setErrorAction(std::make_unique<JumpAction>());
}

void appendRecord(Playable& item, std::unique_ptr<ExecutionContext> record)
{
    // appendExecution is not open to this function, so a local class derived from Playable reaches
    // it. Naming it through Access satisfies the access check, while the member pointer still
    // belongs to Playable and works on an item that is not an Access. No Access object is ever
    // made.
    struct Access : Playable {
        static void add(Playable& p, std::unique_ptr<ExecutionContext> r)
        {
            (p.*(&Access::appendExecution))(std::move(r));
        }
    };
    Access::add(item, std::move(record));
}

// Which playable settings a file of that item version holds.
struct PlayableGate {
    const char* name;
    unsigned from; // first item version holding it
    // True only for the value set by setAll(), so that a default left by an older file gives
    // false.
    std::function<bool(const Playable&)> stored;
};
const std::vector<PlayableGate>& playableGates()
{
    // A file of version n holds the entries whose from is at most n: version 1 holds none of them,
    // version 3 the first three, and 10 adds nothing to 9. The last entry expects two records, so
    // a test that walks the table must append exactly two.
    static const std::vector<PlayableGate> gates {
        { "timeoutSeconds", 2, [](const Playable& p) { return p.getTimeoutSeconds() == 7; } },
        { "timeoutEnabled", 3, [](const Playable& p) { return p.getTimeoutEnabled(); } },
        { "timeoutAction", 3, [](const Playable& p) { return p.getTimeoutAction() != nullptr; } },
        { "targetWindow", 4, [](const Playable& p) { return p.getTargetWindow() == L"popup"; } },
        { "itemName", 5, [](const Playable& p) { return p.getItemName() == L"name"; } },
        { "documentation", 5, [](const Playable& p) { return p.getDocumentation() == L"docs"; } },
        { "waitForPageToLoad", 6, [](const Playable& p) { return p.getWaitForPageToLoad(); } },
        { "sourceLocation", 7, [](const Playable& p) { return p.getSourceLocation() == L"src.ol"; } },
        { "recordResponses", 8, [](const Playable& p) { return !p.getRecordResponses(); } },
        { "quiescenceTimeMs", 9, [](const Playable& p) { return p.getQuiescenceTimeMs() == 900; } },
        { "disabled", 11, [](const Playable& p) { return p.getDisabled(); } },
        { "ignoreErrors", 12, [](const Playable& p) { return p.getIgnoreErrors(); } },
        { "errorFilter", 12, [](const Playable& p) { return p.getErrorFilter() == L"err.*"; } },
        { "errorAction", 13, [](const Playable& p) { return p.getErrorAction() != nullptr; } },
        { "executions", 14, [](const Playable& p) { return p.getExecutions().size() == 2; } },
    };
    return gates;
}

class ExcludeRecords : public SerializationFilter {
public:
    // Records are recognised by their registered class name. Export items are let through below,
    // so nothing but the records drops out.
    bool excludesClass(const RuntimeClass& runtimeClass) const override
    {
        return runtimeClass.name == "ExecutionContext";
    }
    bool excludes(const ExportItem&) const override { return false; }
};

} // namespace

// Pins the schema number each class is stored with, whether it is versionable, and that an object
// can be created from its name. When a class gets a new schema its row has to follow, and the
// tests below need a case for the layout it leaves behind.
TEST(EnginePersistence, RegisteredClassesNameTheirSchemas)
{
    const std::vector<std::tuple<const char*, std::uint32_t, bool>> classes { { "ExecutionContext", 2, true },
        { "Increment", 3, true }, { "JumpAction", 1, false }, { "PlayContext", 1, true }, { "ResponseError", 3, true },
        { "ResponsesItem", 4, true }, { "Script", 3, true }, { "Step", 4, true }, { "SuiteItem", 2, true } };
    for (const auto& [name, schema, versionable] : classes) {
        SCOPED_TRACE(name);
        const RuntimeClass* runtimeClass = ClassRegistry::find(name);
        ASSERT_NE(runtimeClass, nullptr);
        EXPECT_EQ(runtimeClass->currentSchema(), schema);
        EXPECT_EQ(runtimeClass->isVersionable(), versionable);
        EXPECT_NE(ClassRegistry::create(name), nullptr);
    }
    EXPECT_EQ(ClassRegistry::find("Playable"), nullptr) << "abstract, never stored under its own name";
}

// Fills a tree with settings at several depths and reads it back in the current layout. Older
// layouts are left to the tests that follow, so a failure here concerns the format written today.
TEST(EnginePersistence, WholeTreeRoundTripsInBothForms)
{
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        TestDocument document;
        auto& script = static_cast<Script&>(document.setRoot(std::make_unique<Script>(&document)));
        script.setItemName(L"Shop");
        script.setDocumentation(L"checkout");
        script.setDefaultHeaders(L"User-Agent: T/1\r\n");
        auto& step = static_cast<Step&>(*script.addItem(std::make_unique<Step>(&document, L"Login")));
        setAll(step);
        step.setRepetitions(3);
        step.setRepeatType(Step::REPEAT_OVER_VALUES);
        step.setRepeatVariable(L"user");
        step.setIncrementAutomatically(false);
        step.setIncrementAll(false);
        step.setExpanded(1);
        // Two records, as the table of gates expects, with different statuses so that their order
        // can be checked.
        appendRecord(step, makeRecord(5, ExecutionContext::TIMED_OUT));
        appendRecord(step, makeRecord(6, ExecutionContext::DOWN));
        auto& suite = static_cast<SuiteItem&>(*script.addItem(std::make_unique<SuiteItem>(&document)));
        suite.setExpanded(1);
        auto& increment = static_cast<Increment&>(*suite.addItem(std::make_unique<Increment>(&document)));
        increment.setStrategy(Increment::STRATEGY_NEXT_INTEGER);
        increment.setPrecision(2);
        increment.setVariableName(L"v");
        increment.setIsSpecific(1);
        // This one call makes a ResponseError below the increment's responses, with the formatted
        // text "careful now" and the category "Playback Warning", and counts one warning in the
        // statistics. The item is then fetched from there and extended.
        increment.warning(L"careful %s", L"now");
        auto* error = static_cast<ResponseError*>(increment.getResponses()->getSubItems().front().get());
        error->setUrl(L"http://x/");
        // Characters that XML has to escape, in a name and in a value.
        error->getPlayContext()->getVariables()[L"x<"] = L"y&";
        // The 3 is not a count: one timeout is read back further down.
        increment.getResponses()->getNonRecordedStats().timeout(3);

        // Passed to roundTrip() so that the tree stays attached, and declared before it so that
        // the document is destroyed last.
        TestDocument reader;
        auto read = roundTrip<Script>(form, script, CURRENT, {}, {}, &reader);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getItemName(), L"Shop");
        EXPECT_EQ(read->getDocumentation(), L"checkout");
        EXPECT_EQ(read->getDefaultHeaders(), L"User-Agent: T/1\r\n");
        ASSERT_EQ(read->getChildCount(), 2u);
        // A reference cast throws when the class is wrong, so this also checks that the child came
        // back as a Step in its old place.
        auto& step2 = dynamic_cast<Step&>(*read->getSubItems()[0]);
        for (const auto& gate : playableGates())
            EXPECT_TRUE(gate.stored(step2)) << gate.name;
        EXPECT_EQ(step2.getName(), L"Login");
        EXPECT_EQ(step2.getRepetitions(), 3u);
        EXPECT_EQ(step2.getRepeatType(), Step::REPEAT_OVER_VALUES);
        EXPECT_EQ(step2.getRepeatVariable(), L"user");
        EXPECT_FALSE(step2.getIncrementAutomatically());
        EXPECT_FALSE(step2.getIncrementAll());
        EXPECT_EQ(step2.getExpanded(), 1);
        const ExecutionContext& record = *step2.getExecutions()[0];
        EXPECT_EQ(record.getId(), 5);
        EXPECT_EQ(record.getParentId(), 2);
        EXPECT_EQ(record.getIterationIndex(), 1);
        EXPECT_EQ(record.getStatus(), ExecutionContext::TIMED_OUT);
        EXPECT_EQ(record.getTime(), makeRecord(0, ExecutionContext::NEW)->getTime());
        EXPECT_EQ(record.getVariables(), makeRecord(0, ExecutionContext::NEW)->getVariables());
        ASSERT_EQ(record.getCascades().count(9), 1u);
        EXPECT_EQ(record.getCascades().at(9)->getStatus(), ExecutionContext::UP);
        EXPECT_EQ(step2.getExecutions()[1]->getStatus(), ExecutionContext::DOWN);

        auto& suite2 = dynamic_cast<SuiteItem&>(*read->getSubItems()[1]);
        EXPECT_EQ(suite2.getExpanded(), 1);
        auto& increment2 = dynamic_cast<Increment&>(*suite2.getSubItems()[0]);
        EXPECT_EQ(increment2.getStrategy(), Increment::STRATEGY_NEXT_INTEGER);
        EXPECT_EQ(increment2.getPrecision(), 2);
        EXPECT_EQ(increment2.getVariableName(), L"v");
        EXPECT_EQ(increment2.getIsSpecific(), 1);
        ResponsesItem& responses = *increment2.getResponses();
        EXPECT_EQ(responses.getType(), ResponsesItem::TYPE_WARNINGS);
        EXPECT_EQ(responses.getNonRecordedStats().getWarnings(), 1);
        EXPECT_EQ(responses.getNonRecordedStats().getTimeouts(), 1);
        EXPECT_EQ(responses.getSummary().getTimeouts(), 1) << "added into the container's summary";
        auto& error2 = dynamic_cast<ResponseError&>(*responses.getSubItems().at(0));
        EXPECT_EQ(error2.getDescription(), L"careful now");
        EXPECT_EQ(error2.getCategory(), L"Playback Warning");
        EXPECT_EQ(error2.getLevel(), ResponseError::RESPONSE_WARNING);
        EXPECT_EQ(error2.getUrl(), L"http://x/");
        ASSERT_NE(error2.getPlayContext(), nullptr);
        EXPECT_EQ(error2.getPlayContext()->getVariables().at(L"x<"), L"y&");
    }
}

// Writes a fully set item in each payload version and expects exactly the settings that version
// holds. Reading version 11 gives back disabled but not ignoreErrors, which starts at 12. The
// loader is told nothing about the item version, so it has to find it in the stored bytes.
TEST(EnginePersistence, PlayableItemVersionsOneToFourteen)
{
    for (const ArchiveForm form : BOTH_FORMS) {
        for (unsigned version = 1; version <= Playable::PAYLOAD_VERSION; ++version) {
            SCOPED_TRACE(std::string(formName(form)) + " version " + std::to_string(version));
            TestDocument document;
            TestPlayable item(&document);
            setAll(item);
            appendRecord(item, makeRecord(1, ExecutionContext::UP));
            appendRecord(item, makeRecord(2, ExecutionContext::UP));
            WrittenFormat format;
            format.itemVersion = version;
            auto read = roundTrip<TestPlayable>(form, item, CURRENT, format);
            ASSERT_NE(read, nullptr);
            for (const auto& gate : playableGates())
                EXPECT_EQ(gate.stored(*read), version >= gate.from) << gate.name;
        }
    }
}

// The texts few items set (name, documentation, target window, source location, error filter)
// live in parts made on the first value that is not empty: an item with one of them set, or set
// back to empty, must store exactly what it stored before, and loading, storing again and
// copying must keep the value and nothing else.
TEST(EnginePersistence, RarelySetTextsSurviveSaveLoadAndCopyEachOnItsOwn)
{
    struct Case {
        const char* name;
        std::function<void(Playable&)> set;
        // The rows for a single text also check that a neighbouring one stayed empty, so a value
        // landing in the wrong text is noticed.
        std::function<bool(const Playable&)> holds;
    };
    const auto none = [](const Playable& p) {
        return p.getItemName().empty() && p.getDocumentation().empty() && p.getTargetWindow().empty()
            && p.getSourceLocation().empty() && p.getErrorFilter().empty();
    };
    const Case cases[] = {
        { "none", [](Playable&) {}, none },
        { "item name", [](Playable& p) { p.setItemName(L"name"); },
            [](const Playable& p) { return p.getItemName() == L"name" && p.getDocumentation().empty(); } },
        { "documentation", [](Playable& p) { p.setDocumentation(L"docs"); },
            [](const Playable& p) { return p.getDocumentation() == L"docs" && p.getItemName().empty(); } },
        { "target window", [](Playable& p) { p.setTargetWindow(L"popup"); },
            [](const Playable& p) { return p.getTargetWindow() == L"popup" && p.getErrorFilter().empty(); } },
        { "source location", [](Playable& p) { p.setSourceLocation(L"src.ol"); },
            [](const Playable& p) { return p.getSourceLocation() == L"src.ol" && p.getTargetWindow().empty(); } },
        { "error filter", [](Playable& p) { p.setErrorFilter(L"err.*"); },
            [](const Playable& p) { return p.getErrorFilter() == L"err.*" && p.getSourceLocation().empty(); } },
        { "by property", [](Playable& p) { p.setProperty(L"errorFilter", L"x|y"); },
            [](const Playable& p) { return p.getProperty(L"errorFilter") == L"x|y"; } },
        { "name by property", [](Playable& p) { p.setProperty(L"itemName", L"n"); },
            [](const Playable& p) { return p.getProperty(L"itemName") == L"n" && p.getItemName() == L"n"; } },
        { "set back to empty",
            [](Playable& p) {
                // Both texts hold a value for a moment, so whatever was made for them exists when
                // they are emptied.
                p.setTargetWindow(L"popup");
                p.setTargetWindow(L"");
                p.setDocumentation(L"docs");
                p.setDocumentation(L"");
            },
            none },
    };
    for (const ArchiveForm form : BOTH_FORMS) {
        TestDocument plainDocument;
        TestPlayable plain(&plainDocument);
        // The bytes of an item that was never touched, made once per archive form, as the measure
        // for the cases that end with no text.
        const std::vector<std::uint8_t> plainBytes
            = storeArchive(form, &plainDocument, [&](CXArchive& ar) { ar.out(&plain); });
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << formName(form) << " " << c.name);
            TestDocument document;
            TestPlayable item(&document);
            c.set(item);
            ASSERT_TRUE(c.holds(item));
            const std::vector<std::uint8_t> stored
                = storeArchive(form, &document, [&](CXArchive& ar) { ar.out(&item); });
            const auto back = roundTrip<TestPlayable>(form, item);
            ASSERT_NE(back, nullptr);
            EXPECT_TRUE(c.holds(*back));
            // The loaded item is stored a second time and must give the same bytes, which also
            // covers fields the predicate does not look at.
            TestDocument again;
            EXPECT_EQ(storeArchive(form, &again, [&](CXArchive& ar) { ar.out(back.get()); }), stored)
                << "stored again as it was";
            // The case name picks the expectation, so renaming either of these two rows would turn
            // the comparison round.
            const std::string_view name(c.name);
            if (name == "none" || name == "set back to empty")
                EXPECT_EQ(stored, plainBytes) << "an empty text stores as an item that never had it";
            else
                EXPECT_NE(stored, plainBytes);
            const std::unique_ptr<ScriptItem> copy = item.clone(&document);
            auto* copied = dynamic_cast<TestPlayable*>(copy.get());
            ASSERT_NE(copied, nullptr);
            EXPECT_TRUE(c.holds(*copied));
            // Changing two texts of the copy must not reach the original, as it would if clone()
            // had shared the parts that hold them.
            copied->setItemName(L"other");
            copied->setErrorFilter(L"other");
            EXPECT_TRUE(c.holds(item)) << "the copy has parts of its own";
        }
    }
    // The root script names and documents itself through the same part.
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        // The unnamed run shows that empty texts come back empty, the named one that both survive.
        for (const bool named : { false, true }) {
            TestDocument document;
            Script script(&document);
            if (named) {
                script.setItemName(L"root");
                script.setDocumentation(L"about");
            }
            const auto back = roundTrip<Script>(form, script);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getItemName(), named ? L"root" : L"");
            EXPECT_EQ(back->getDocumentation(), named ? L"about" : L"");
        }
    }
}

// The filter has to be set on the archive before the item is written, which roundTrip() offers no
// way to do, so the steps are spelled out here. Leaving the records out must still give an archive
// that loads, with an empty list.
TEST(EnginePersistence, FilteredRecordsAreNotStored)
{
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        TestDocument writer;
        TestPlayable item(&writer);
        appendRecord(item, makeRecord(1, ExecutionContext::UP));
        auto bytes = storeArchive(form, &writer, [&](CXArchive& ar) {
            ar.setFilter(std::make_shared<ExcludeRecords>());
            ar.out(&item);
        });
        TestDocument reader;
        reader.setVersion(CURRENT);
        std::unique_ptr<TestPlayable> read;
        loadArchive(form, bytes, &reader, [&](CXArchive& ar) { ar.in(read); });
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->getExecutions().empty());
        EXPECT_EQ(item.getExecutions().size(), 1u) << "the item keeps its records";
    }
}

// Two kinds of gate act on a step. By document version, repetitions are held from 20101 on and the
// repeat type and variable from 20302. By class schema, incrementAutomatically comes with 2,
// incrementAll with 3 and expanded with 4.
TEST(EnginePersistence, StepDocumentVersionsAndSchemas)
{
    struct Case {
        int version;
        std::uint32_t schema;
        bool repetitions, repeatType, incrementAutomatically, incrementAll, expanded;
    };
    // The first four rows keep schema 4 and move the version across both borders; the last three
    // keep the version and lower the schema. In the row for 20301 the 5 repetitions are kept, but
    // the repeat type falls back to REPEAT_FIXED and the variable to empty text.
    const std::vector<Case> cases { { 20100, 4, false, false, true, true, true },
        { 20101, 4, true, false, true, true, true }, { 20301, 4, true, false, true, true, true },
        { 20302, 4, true, true, true, true, true }, { CURRENT, 1, true, true, false, false, false },
        { CURRENT, 2, true, true, true, false, false }, { CURRENT, 3, true, true, true, true, false } };
    for (const ArchiveForm form : BOTH_FORMS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(
                std::string(formName(form)) + " " + std::to_string(c.version) + " schema " + std::to_string(c.schema));
            Step step(nullptr, L"named");
            step.setRepetitions(5);
            step.setRepeatType(Step::REPEAT_OVER_VALUES);
            step.setRepeatVariable(L"v");
            step.setIncrementAutomatically(true);
            step.setIncrementAll(true);
            step.setExpanded(1);
            WrittenFormat format;
            format.documentVersion = c.version;
            format.schemas["Step"] = c.schema;
            // Version and schema are each given twice, once for the writer and once for the
            // reader.
            auto read = roundTrip<Step>(form, step, c.version, format, { { "Step", c.schema } });
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->getName(), L"named");
            EXPECT_EQ(read->getRepetitions(), c.repetitions ? 5u : 1u);
            EXPECT_EQ(read->getRepeatType(), c.repeatType ? Step::REPEAT_OVER_VALUES : Step::REPEAT_FIXED);
            EXPECT_EQ(read->getRepeatVariable(), c.repeatType ? L"v" : L"");
            EXPECT_EQ(read->getIncrementAutomatically(), c.incrementAutomatically);
            EXPECT_EQ(read->getIncrementAll(), c.incrementAll);
            EXPECT_EQ(read->getExpanded(), c.expanded ? 1 : 0);
        }
    }
}

// A suite of schema 1 held no name or documentation (its files still load, unnamed); from schema
// 2 on both follow "expanded".
TEST(EnginePersistence, SuiteSchemasAndItsTexts)
{
    for (const ArchiveForm form : BOTH_FORMS) {
        for (const std::uint32_t schema : { 1u, 2u }) {
            SCOPED_TRACE(std::string(formName(form)) + " schema " + std::to_string(schema));
            SuiteItem suite(nullptr);
            suite.setItemName(L"Checkout suite");
            // Markup characters and a two-character line break, which the XML form has to give
            // back unchanged.
            suite.setDocumentation(L"Pays <by card> & by\r\ntransfer");
            suite.setExpanded(1);
            WrittenFormat format;
            format.schemas["SuiteItem"] = schema;
            auto read = roundTrip<SuiteItem>(form, suite, CURRENT, format, { { "SuiteItem", schema } });
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->getExpanded(), 1);
            EXPECT_EQ(read->getItemName(), schema >= 2 ? L"Checkout suite" : L"");
            EXPECT_EQ(read->getDocumentation(), schema >= 2 ? L"Pays <by card> & by\r\ntransfer" : L"");
        }
    }
}

TEST(EnginePersistence, ScriptIncrementAndErrorGates)
{
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        // Default headers appear between 30025 and 30026, the name between 30107 and 30108. At
        // 30026 the headers are read and the name comes back empty.
        for (const int version : { 30025, 30026, 30107, 30108 }) {
            SCOPED_TRACE(version);
            Script script;
            script.setDefaultHeaders(L"Accept: */*\r\n");
            script.setItemName(L"n");
            WrittenFormat format;
            format.documentVersion = version;
            auto read = roundTrip<Script>(form, script, version, format);
            EXPECT_EQ(read->getDefaultHeaders().empty(), version <= 30025);
            EXPECT_EQ(read->getItemName().empty(), version < 30108);
        }
        // The two gates of an increment are independent. The document version decides on
        // isSpecific and the variable name, the schema on strategy and precision: version 20102
        // with schema 3 gives back precision 3 but no variable name. A precision that is not
        // stored becomes 6.
        for (const int version : { 20102, 20103 }) {
            for (std::uint32_t schema = 1; schema <= 3; ++schema) {
                SCOPED_TRACE(std::to_string(version) + " schema " + std::to_string(schema));
                Increment increment;
                increment.setIsSpecific(1);
                increment.setVariableName(L"v");
                increment.setStrategy(Increment::STRATEGY_NEXT_INTEGER);
                increment.setPrecision(3);
                WrittenFormat format;
                format.documentVersion = version;
                format.schemas["Increment"] = schema;
                auto read = roundTrip<Increment>(form, increment, version, format, { { "Increment", schema } });
                EXPECT_EQ(read->getIsSpecific(), version > 20102 ? 1 : 0);
                EXPECT_EQ(read->getVariableName(), version > 20102 ? L"v" : L"");
                EXPECT_EQ(read->getStrategy(), schema >= 2 ? Increment::STRATEGY_NEXT_INTEGER : 0);
                EXPECT_EQ(read->getPrecision(), schema >= 3 ? 3 : 6);
            }
        }
        for (std::uint32_t schema = 1; schema <= 3; ++schema) {
            SCOPED_TRACE("ResponseError schema " + std::to_string(schema));
            TestDocument document;
            // The category and level differ from what a schema 1 file gets, JavaScript and
            // RESPONSE_WARNING, so the fallback can be told from a stored value.
            ResponseError error(&document, L"Cat", ResponseError::RESPONSE_ERROR, L"text");
            error.setUrl(L"u");
            WrittenFormat format;
            format.schemas["ResponseError"] = schema;
            auto read = roundTrip<ResponseError>(form, error, CURRENT, format, { { "ResponseError", schema } });
            EXPECT_EQ(read->getDescription(), L"text");
            EXPECT_EQ(read->getCategory(), schema >= 2 ? L"Cat" : L"JavaScript");
            EXPECT_EQ(read->getLevel(), schema >= 2 ? ResponseError::RESPONSE_ERROR : ResponseError::RESPONSE_WARNING);
            // The URL and the play context come in together with schema 3.
            EXPECT_EQ(read->getUrl(), schema >= 3 ? L"u" : L"");
            EXPECT_EQ(read->getPlayContext() != nullptr, schema >= 3);
        }
    }
}

// Schema 1 holds neither statistics nor type, schemas 2 and 3 hold the statistics, and 4 adds the
// type. Reading schema 3 therefore gives one warning and one timeout, but TYPE_RESPONSES instead
// of the TYPE_WARNINGS that was written.
TEST(EnginePersistence, ResponsesContainerSchemas)
{
    for (const ArchiveForm form : BOTH_FORMS) {
        for (std::uint32_t schema = 1; schema <= 4; ++schema) {
            SCOPED_TRACE(std::string(formName(form)) + " schema " + std::to_string(schema));
            TestDocument document;
            ResponsesItem responses(&document, ResponsesItem::TYPE_WARNINGS);
            responses.getNonRecordedStats().warning(1);
            responses.getNonRecordedStats().timeout(1);
            WrittenFormat format;
            format.schemas["ResponsesItem"] = schema;
            std::vector<std::pair<std::string, std::uint32_t>> stored { { "ResponsesItem", schema } };
            if (schema == 2) { // the inline summary has the layout of its container's schema
                format.schemas["Summary"] = 2;
                stored.emplace_back("Summary", 2);
            }
            auto read = roundTrip<ResponsesItem>(form, responses, CURRENT, format, stored);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->getNonRecordedStats().getWarnings(), schema >= 2 ? 1 : 0);
            EXPECT_EQ(read->getNonRecordedStats().getTimeouts(), schema >= 2 ? 1 : 0);
            // The stored statistics are also counted into the container's own summary, so its
            // warnings follow the same gate.
            EXPECT_EQ(read->getSummary().getWarnings(), schema >= 2 ? 1 : 0);
            EXPECT_EQ(read->getType(), schema >= 4 ? ResponsesItem::TYPE_WARNINGS : ResponsesItem::TYPE_RESPONSES);
        }
    }
}

TEST(EnginePersistence, OldRecordTimesAndOldContextMaps)
{
    // Times of schema 1 come back as local calendar time, so the result depends on the time zone
    // in force. Fixing the zone keeps the expected value independent of the machine.
    const ScopedTimeZone zone("America/New_York");
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        // The old 64-bit time goes into XML text as raw bytes, which no XML file of that age
        // holds: the binary form alone.
        if (form == ArchiveForm::Binary) {
            TestDocument document;
            TestPlayable item(&document);
            appendRecord(item, makeRecord(1, ExecutionContext::UP));
            WrittenFormat format;
            format.schemas["ExecutionContext"] = 1;
            // New York is five hours, or 18000 seconds, behind UTC in November, so the time that
            // went in as 1700000000 comes back as 1699982000.
            auto read = roundTrip<TestPlayable>(form, item, CURRENT, format, { { "ExecutionContext", 1 } });
            ASSERT_EQ(read->getExecutions().size(), 1u);
            // 1700000000 is 2023-11-14 22:13:20 UTC, 17:13:20 in New York: kept as that calendar time.
            EXPECT_EQ(read->getExecutions()[0]->getTime().ticks,
                CFileTime::UNIX_EPOCH_TICKS + (1700000000ULL - 5 * 3600) * CFileTime::TICKS_PER_SECOND);
            EXPECT_EQ(read->getExecutions()[0]->getStatus(), ExecutionContext::UP);
        }

        // Version 30000 and the one just before it must return the same map, and two entries show
        // that reading goes on past the first.
        for (const int version : { 29999, 30000 }) {
            SCOPED_TRACE(version);
            PlayContext context;
            context.getVariables()[L"k"] = L"v";
            context.getVariables()[L"k2"] = L"v2";
            WrittenFormat old;
            old.documentVersion = version;
            auto readContext = roundTrip<PlayContext>(form, context, version, old);
            ASSERT_NE(readContext, nullptr);
            EXPECT_EQ(readContext->getVariables(), context.getVariables());
        }
    }
}

// A variable is captured when it is to be saved and is not built in. Of the three, unsaved fails
// the first condition and builtin the second, although its values are marked for saving.
TEST(PlayContextRecord, CapturesPositionAndSavedVariablesOnly)
{
    TestDocument document;
    auto saved = std::make_shared<Variable>(&document, L"saved", L"1");
    saved->setSaveValues(true);
    auto unsaved = std::make_shared<Variable>(&document, L"unsaved", L"2");
    unsaved->setSaveValues(false);
    auto builtIn = std::make_shared<Variable>(&document, L"builtin", L"3");
    builtIn->setSaveValues(true);
    builtIn->setFromBuiltIn(true);
    // The variables have to be in the document before the context is made, because its constructor
    // reads them from there.
    document.variables = { { L"saved", saved }, { L"unsaved", unsaved }, { L"builtin", builtIn } };
    const PlayContext context(&document);
    EXPECT_EQ(context.getPlayPosition(), 0) << "nothing plays";
    EXPECT_EQ(context.getVariables(), (PlayContext::Variables { { L"saved", L"1" } }));
    EXPECT_EQ(context.toXml(), L"<Position>0</Position><Variable name=\"saved\">1</Variable>");
    EXPECT_EQ(PlayContext().toXml(), L"<Position>0</Position>");
    PlayContext escaped;
    // The name lands in an attribute and the value in element text, and both have to be escaped.
    escaped.getVariables()[L"a<b"] = L"&";
    EXPECT_EQ(escaped.toXml(), L"<Position>0</Position><Variable name=\"a&lt;b\">&amp;</Variable>");
}

// A record status no program wrote is damaged data like any other: the load fails with the
// archive's own error type (it threw a plain GenericException from inside the load, which
// callers catching archive errors, the fuzz targets among them, did not expect).
TEST(EnginePersistence, AnUnknownRecordStatusFailsAsAnArchiveError)
{
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(form == ArchiveForm::Xml ? "xml" : "binary");
        TestDocument writer;
        // Only the outer record has the status TIMED_OUT, the nested one being UP, so the first
        // match in the bytes is the right one.
        auto record = makeRecord(5, ExecutionContext::TIMED_OUT);
        std::vector<std::uint8_t> bytes = storeArchive(form, &writer, [&](CXArchive& ar) { ar.out(record.get()); });
        // The same length in either text form, so no stored length changes.
        const auto replace = [&bytes](const std::vector<std::uint8_t>& from, const std::vector<std::uint8_t>& to) {
            // Overwrites the first match in place, which needs both sequences to be equally long.
            // Without a match the bytes stay as they are and the result is false, so that the wide
            // spelling can be tried next.
            const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
            if (at == bytes.end())
                return false;
            std::copy(to.begin(), to.end(), at);
            return true;
        };
        const std::string name = "TIMED_OUT", bogus = "TIMED_OFF";
        std::vector<std::uint8_t> wideName, wideBogus;
        // The wide spelling puts a zero byte after each character, as little-endian UTF-16 does
        // for ASCII, so the nine characters of either word become 18 bytes.
        for (std::size_t i = 0; i < name.size(); ++i) {
            wideName.insert(wideName.end(), { static_cast<std::uint8_t>(name[i]), 0 });
            wideBogus.insert(wideBogus.end(), { static_cast<std::uint8_t>(bogus[i]), 0 });
        }
        // Stops if neither spelling was found, since an untouched archive would load and fail the
        // check below for the wrong reason.
        ASSERT_TRUE(
            replace({ name.begin(), name.end() }, { bogus.begin(), bogus.end() }) || replace(wideName, wideBogus));
        TestDocument reader;
        std::unique_ptr<ExecutionContext> read;
        EXPECT_THROW(loadArchive(form, bytes, &reader, [&](CXArchive& ar) { ar.in(read); }), ArchiveException);
    }
}
