/*
 * Checks that one static table of property descriptions drives the registration, the archiving and
 * the XML export of an object. A probe with properties of many types is stored through its table
 * and loaded into a second object, in binary and in XML, under formats that hold or leave out the
 * gated values. Store and load must be given the same format, since the table decides from it
 * which values the stream holds. A second probe covers a hook whose stored width depends on the
 * schema, and the last test compares the tables of the item classes with newly built objects.
 */
#include "core/model/PropertyTable.h"

#include "ArchiveTestClasses.h"
#include "tests/support/PropertyTableDefaults.h"

#include "core/engine/Increment.h"
#include "core/engine/PlayContext.h"
#include "core/browser/ResponseCheckItem.h"
#include "core/engine/ResponseError.h"
#include "core/archive/CXMLArchive.h"
#include "core/model/ReferenceItem.h"
#include "core/engine/Script.h"
#include "core/model/ScriptItem.h"
#include "core/engine/Step.h"
#include "core/engine/SuiteItem.h"
#include "core/model/Variable.h"
#include "core/model/WrittenFormat.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A described property of every type, two format gates and data archived between properties.
class TableProbe : public ScriptItem {
    OSTREL_DECLARE_SERIAL(TableProbe)
public:
    // The older-file test stores under the version just below this one, 29999, and expects no time
    // there. The current document version has to reach this number, or the cases that expect the
    // time would fail.
    static constexpr std::int64_t WHEN_FROM_VERSION = 30000;

    // declare() runs as part of construction, so the registration test builds a probe before it
    // asks PropertySource for the properties of the class.
    TableProbe() { propertyTable().declare(); }

    // The array is a static declared ahead of the table built from it, so it exists first and is
    // destroyed last. Both are built once, on the first call, and shared by all probes.
    static const PropertyTable<TableProbe>& propertyTable()
    {
        using P = ItemProperty<TableProbe>;
        // The order of entries is the order of values in the archive, so moving one changes the
        // layout. The order of XML elements is separate: it comes from the number given to xml(),
        // which puts Number (1) ahead of Text (2) although text is listed first. The third
        // argument is the default and must agree with the member's initializer below.
        static const P properties[] = {
            P(L"text", &TableProbe::text, L"initial").xml(L"Text", XmlWrite::WhenNotEmpty, 2),
            P(L"number", &TableProbe::number, 7).xml(L"Number", XmlWrite::Always, 1),
            P::archived(&TableProbe::archiveMarker),
            P(L"longNumber", &TableProbe::longNumber, 8).as(PropertyType::Long),
            P(L"flag", &TableProbe::flag, true).xml(L"Flag"),
            P(L"small", &TableProbe::small, 3).since(FormatGate::Schema, 2).olderFilesMean(-3),
            P(L"when", &TableProbe::when, 0).since(FormatGate::DocumentVersion, WHEN_FROM_VERSION),
            P(L"unsignedNumber", &TableProbe::unsignedNumber, 5u),
            P(L"playOnly", &TableProbe::playOnly, false).notArchived(),
        };
        static const PropertyTable<TableProbe> table(L"TableProbe", properties);
        return table;
    }

    // Sits between number and longNumber in the archive, so a hook that is skipped, or that reads
    // another width than it wrote, shifts the values after it in the binary form. One function
    // serves both directions and must use the same name and type in each.
    void archiveMarker(CXArchive& archive)
    {
        if (archive.isStoring())
            archive.out(L"marker", marker);
        else
            archive.in(L"marker", marker);
    }

    // These initializers repeat the table's defaults by hand, so the two have to change together.
    // For small the default is 3, while a file without it loads as -3, which lets a test tell the
    // two apart.
    std::wstring text = L"initial";
    std::int32_t number = 7;
    std::int32_t longNumber = 8;
    bool flag = true;
    std::int16_t small = 3;
    std::time_t when = 0;
    std::uint32_t unsignedNumber = 5;
    bool playOnly = false;
    std::int32_t marker = 0; // no property: archived by the hook between the properties
};
// Schema 2 is the first that holds small, and CURRENT below names the same number.
// VERSIONABLE_SCHEMA is a flag combined into the argument, not part of the schema number.
OSTREL_IMPLEMENT_SERIAL(TableProbe, "TableProbe", 2 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

constexpr ArchivedFormat CURRENT { 14, WrittenFormat::CURRENT_DOCUMENT_VERSION, 2 };

// Gives each member a value other than its default, so one lost on the way cannot pass as kept.
// The text has characters that XML must escape, and 4000000000 does not fit a signed 32-bit
// integer, whose maximum is 2147483647.
void setValues(TableProbe& probe)
{
    probe.text = L"stored <text>";
    probe.number = -42;
    probe.longNumber = 2000000000;
    probe.flag = false;
    probe.small = -7;
    probe.when = 1700000000;
    probe.unsignedNumber = 4000000000u;
    probe.playOnly = true;
    probe.marker = 99;
}

using Store = std::function<std::vector<std::uint8_t>(const std::function<void(CXArchive&)>&)>;
using Load = std::function<void(std::vector<std::uint8_t>, const std::function<void(CXArchive&)>&)>;
// Couples the store and the load of one archive class, so a test can loop over both forms without
// ever reading bytes with the wrong reader.
struct ArchiveKind {
    const char* name;
    Store store;
    Load load;
};
const ArchiveKind KINDS[] = {
    { "binary", store<CXArchive>, load<CXArchive> },
    { "xml", store<CXMLArchive>, load<CXMLArchive> },
};

// Expects nine entries: the eight named properties of the table and itemType, which the table does
// not list. The marker hook has no name or type and so adds nothing, while notArchived() affects
// the archive alone and leaves playOnly registered.
TEST(PropertyTableTest, RegistersEveryPropertyWithItsTypeButNoArchivedData)
{
    TableProbe probe;
    const PropertyMap properties = PropertySource::getProperties(TableProbe::s_runtimeClass);
    const std::map<std::wstring, PropertyType> expected {
        { L"itemType", PropertyType::String },
        { L"text", PropertyType::String },
        { L"number", PropertyType::Int },
        { L"longNumber", PropertyType::Long },
        { L"flag", PropertyType::Bool },
        { L"small", PropertyType::Short },
        { L"when", PropertyType::Time },
        { L"unsignedNumber", PropertyType::UnsignedLong },
        { L"playOnly", PropertyType::Bool },
    };
    // Equal sizes, together with finding each expected name below, rule out an extra property such
    // as one for the marker.
    ASSERT_EQ(properties.size(), expected.size());
    for (const auto& [name, type] : expected) {
        SCOPED_TRACE(toUtf8(name));
        const auto it = properties.find(name);
        ASSERT_NE(it, properties.end());
        EXPECT_EQ(it->second->type, type);
        EXPECT_EQ(it->second->itemType, L"TableProbe");
    }
    // The registered members are the described ones.
    EXPECT_EQ(probe.getProperty(L"itemType"), L"TableProbe");
    // Setting by text and then reading the member shows that the registered entry reaches the
    // member named in the table and converts the text to its type.
    EXPECT_TRUE(probe.setProperty(L"small", L"12"));
    EXPECT_EQ(probe.small, 12);
    EXPECT_TRUE(probe.setProperty(L"longNumber", L"-5"));
    EXPECT_EQ(probe.longNumber, -5);
    EXPECT_EQ(probe.getProperty(L"unsignedNumber"), L"5");
}

TEST(PropertyTableTest, RoundTripKeepsEveryArchivedValueInBothArchives)
{
    for (const ArchiveKind& kind : KINDS) {
        SCOPED_TRACE(kind.name);
        TableProbe stored;
        setValues(stored);
        // The same archive() call stores here and loads below: the direction comes from the
        // archive it is handed.
        const auto bytes = kind.store([&](CXArchive& ar) { TableProbe::propertyTable().archive(stored, ar, CURRENT); });
        TableProbe loaded;
        kind.load(bytes, [&](CXArchive& ar) { TableProbe::propertyTable().archive(loaded, ar, CURRENT); });
        EXPECT_EQ(loaded.text, stored.text);
        EXPECT_EQ(loaded.number, stored.number);
        EXPECT_EQ(loaded.marker, stored.marker);
        EXPECT_EQ(loaded.longNumber, stored.longNumber);
        EXPECT_EQ(loaded.flag, stored.flag);
        EXPECT_EQ(loaded.small, stored.small);
        EXPECT_EQ(loaded.when, stored.when);
        EXPECT_EQ(loaded.unsignedNumber, stored.unsignedNumber);
        // The stored probe has true here, so false is the new object's own value and shows that
        // nothing was read for it.
        EXPECT_FALSE(loaded.playOnly); // registered only
    }
}

// The two gates work independently. Schema 1 leaves out small but keeps the time, document version
// 29999 does the reverse, and version 100 with schema 1 leaves out both. Each case stores and
// loads under the same format, so both sides skip the same values.
TEST(PropertyTableTest, OlderFilesLoadTheDefaultsOfWhatTheyDoNotHold)
{
    struct Case {
        const char* name;
        ArchivedFormat format;
        bool holdsSmall;
        bool holdsWhen;
    };
    const Case cases[] = {
        { "schema 1", { 14, WrittenFormat::CURRENT_DOCUMENT_VERSION, 1 }, false, true },
        { "document before the time", { 14, TableProbe::WHEN_FROM_VERSION - 1, 2 }, true, false },
        { "both older", { 14, 100, 1 }, false, false },
        { "current", CURRENT, true, true },
    };
    for (const ArchiveKind& kind : KINDS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
            TableProbe stored;
            setValues(stored);
            const auto bytes
                = kind.store([&](CXArchive& ar) { TableProbe::propertyTable().archive(stored, ar, c.format); });
            TableProbe loaded;
            // Starts from the stored values, not the defaults, so small is -7 and the time is
            // 1700000000 before the load. A table that merely skipped a left-out value would leave
            // those in place and fail; it has to assign the replacement.
            setValues(loaded);
            // Without this change and the next, both members would already equal the stored ones
            // and their checks would pass with nothing read.
            loaded.text = L"overwritten";
            loaded.longNumber = 1;
            kind.load(bytes, [&](CXArchive& ar) { TableProbe::propertyTable().archive(loaded, ar, c.format); });
            // What follows a left-out value still reads in step.
            EXPECT_EQ(loaded.text, stored.text);
            EXPECT_EQ(loaded.longNumber, stored.longNumber);
            EXPECT_EQ(loaded.unsignedNumber, stored.unsignedNumber);
            EXPECT_EQ(loaded.small, c.holdsSmall ? stored.small : -3); // what older files mean
            EXPECT_EQ(loaded.when, c.holdsWhen ? stored.when : 0); // the default
        }
    }
}

// A value whose stored type changed with the schema: its hook is given the format of the file.
struct FormatHookProbe {
    // A plain struct with no ScriptItem base and no declare() is enough for archiving. The
    // property after the hook is there on purpose: it goes wrong in the binary form if the hook
    // reads another width than was written.
    static const PropertyTable<FormatHookProbe>& propertyTable()
    {
        using P = ItemProperty<FormatHookProbe>;
        static const P properties[] = {
            P::archived(&FormatHookProbe::archiveCount),
            P(L"after", &FormatHookProbe::after, 0),
        };
        static const PropertyTable<FormatHookProbe> table(L"FormatHookProbe", properties);
        return table;
    }

    // Stores count in 32 bits from schema 2 on and in 16 bits before. The branch must depend on
    // the given format alone, so that the load picks the width the store used.
    void archiveCount(CXArchive& archive, const ArchivedFormat& format)
    {
        seenSchema = format.schema;
        if (format.schema >= 2) {
            if (archive.isStoring())
                archive.out(L"count", count);
            else
                archive.in(L"count", count);
            return;
        }
        // On a load this first value is replaced by the one read, which is then widened back into
        // count. Only counts from -32768 to 32767 survive schema 1, and the test's 1234 is within
        // that range.
        auto narrow = static_cast<std::int16_t>(count);
        if (archive.isStoring()) {
            archive.out(L"count", narrow);
        } else {
            archive.in(L"count", narrow);
            count = narrow;
        }
    }

    std::int32_t count = 0;
    std::int32_t after = 0;
    // Set by the hook on store and on load but not archived, so each side shows the format it was
    // really given. The initial 0 is not a tested schema and would mean that the hook did not run.
    std::uint32_t seenSchema = 0;
};

TEST(PropertyTableTest, FormatHooksArchiveTheLayoutOfTheFormatTheyAreGiven)
{
    for (const ArchiveKind& kind : KINDS) {
        for (const std::uint32_t schema : { 1U, 2U }) {
            SCOPED_TRACE(std::string(kind.name) + ", schema " + std::to_string(schema));
            const ArchivedFormat format { 14, WrittenFormat::CURRENT_DOCUMENT_VERSION, schema };
            FormatHookProbe stored;
            stored.count = 1234;
            stored.after = -99;
            const auto bytes
                = kind.store([&](CXArchive& ar) { FormatHookProbe::propertyTable().archive(stored, ar, format); });
            EXPECT_EQ(stored.seenSchema, schema);
            FormatHookProbe loaded;
            kind.load(bytes, [&](CXArchive& ar) { FormatHookProbe::propertyTable().archive(loaded, ar, format); });
            EXPECT_EQ(loaded.seenSchema, schema);
            EXPECT_EQ(loaded.count, stored.count);
            EXPECT_EQ(loaded.after, stored.after); // read in step after the hook's value
        }
    }
}

// Flag has no position of its own and comes before the numbered elements. Properties described
// without xml(), such as small, do not appear at all.
TEST(PropertyTableTest, ToXmlWritesTheDescribedElementsInTheirOrder)
{
    TableProbe probe;
    probe.number = 12;
    probe.text = L"a<b";
    EXPECT_EQ(
        TableProbe::propertyTable().toXml(probe), L"<Flag>true</Flag>\n<Number>12</Number>\n<Text>a&lt;b</Text>\n");
    // An empty text loses its whole element because it is written WhenNotEmpty, while a false flag
    // is still written: false does not count as empty.
    probe.text.clear();
    probe.flag = false;
    EXPECT_EQ(TableProbe::propertyTable().toXml(probe), L"<Flag>false</Flag>\n<Number>12</Number>\n");
}

// A table's defaults and a class's initial values are written in different places. If they drifted
// apart, an object loaded from a file that lacks a value would differ from a new one. An item
// class that gains a table needs a line here.
TEST(PropertyTableTest, DefaultsOfTheItemTablesAreThoseOfNewObjects)
{
    expectDefaultsOfNewObject<Playable, Step>("Playable");
    expectDefaultsOfNewObject<Step>("Step");
    expectDefaultsOfNewObject<Script>("Script");
    expectDefaultsOfNewObject<SuiteItem>("SuiteItem");
    expectDefaultsOfNewObject<ReferenceItem>("ReferenceItem");
    expectDefaultsOfNewObject<Variable>("Variable");
    expectDefaultsOfNewObject<Increment>("Increment");
    expectDefaultsOfNewObject<ResponseCheckItem>("ResponseCheckItem");
    expectDefaultsOfNewObject<ResponseError>("ResponseError");
    expectDefaultsOfNewObject<PlayContext>("PlayContext");
}

} // namespace
