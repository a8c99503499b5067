/*
 * Tests reading and writing object members by name through text, using two probe classes made for
 * the purpose. TypedProbe registers a property for each supported type and DerivedProbe adds one
 * more, so lookups can be followed from a class to its base. Registration belongs to the class and
 * happens once, when the first object is built; values belong to each object. The tests cover text
 * forms, conversions and refusals, dates, listing by class, and construction on several threads at
 * once.
 */
#include "core/model/PropertySource.h"

#include "core/model/ScriptItem.h"
#include "base/Text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace ostrel;

namespace {

// One member of every property type.
class TypedProbe : public ScriptItem {
    OSTREL_DECLARE_SERIAL(TypedProbe)
public:
    TypedProbe()
    {
        // The flag is shared by all objects, so the class is registered once however many are
        // built. Other threads constructing at the same time wait until registration is complete
        // and do not see it half done.
        static std::once_flag s_declared;
        std::call_once(s_declared, [this] { declareProperties(); });
    }

    std::wstring text = L"initial";
    std::int32_t number = 7;
    // Has the same C++ type as number, so the member pointer alone cannot tell them apart; its
    // registration below names PropertyType::Long.
    std::int32_t longNumber = 8;
    bool flag = false;
    std::int16_t small = 3;
    std::time_t when = 0;
    std::uint32_t unsignedNumber = 5;
    std::wstring customValue; // read and written by the overrides below

    // Answers for the one property that has no registered member and leaves the other names to the
    // base class.
    [[nodiscard]] std::wstring getProperty(std::wstring_view name) const override
    {
        return name == L"custom" ? customValue : ScriptItem::getProperty(name);
    }

private:
    void declareProperties()
    {
        // Also creates the itemType property, whose text is the name given here; it shows up in
        // the class listing tested below.
        registerItemType(L"TypedProbe");
        // Registers pointers to members rather than addresses inside this object, so the entries
        // stay valid after the first probe is destroyed.
        registerProperty(L"TypedProbe", L"text", &TypedProbe::text);
        registerProperty(L"TypedProbe", L"number", &TypedProbe::number);
        registerProperty(L"TypedProbe", L"longNumber", PropertyType::Long, &TypedProbe::longNumber);
        registerProperty(L"TypedProbe", L"flag", &TypedProbe::flag);
        registerProperty(L"TypedProbe", L"small", &TypedProbe::small);
        registerProperty(L"TypedProbe", L"when", &TypedProbe::when);
        registerProperty(L"TypedProbe", L"unsignedNumber", &TypedProbe::unsignedNumber);
        // Makes the name known without tying it to a member, so setProperty accepts it although
        // the base has nowhere to store the text.
        registerCustomProperty(L"TypedProbe", L"custom");
    }
};

// Registers only its own property; the base class's are found through the class chain.
class DerivedProbe : public TypedProbe {
    OSTREL_DECLARE_SERIAL(DerivedProbe)
public:
    DerivedProbe()
    {
        // A flag separate from the base's. The TypedProbe constructor has already run here, so the
        // base's properties are registered first.
        static std::once_flag s_declared;
        std::call_once(s_declared, [this] {
            registerItemType(L"DerivedProbe");
            registerProperty(L"DerivedProbe", L"extra", &DerivedProbe::extra);
        });
    }
    std::int32_t extra = 0;
};

} // namespace

// The last argument links each class to its base, giving the chain DerivedProbe, TypedProbe,
// ScriptItem that a lookup climbs.
OSTREL_IMPLEMENT_SERIAL(TypedProbe, "TypedProbe", 1, &ScriptItem::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(DerivedProbe, "DerivedProbe", 1, &TypedProbe::s_runtimeClass)

TEST(PropertySource, ReadsEveryTypeByNameInItsTextForm)
{
    TypedProbe probe;
    probe.flag = true;
    probe.small = -2;
    probe.unsignedNumber = 4294967295u; // reads as "%d" of the 32-bit pattern
    probe.customValue = L"by override";
    struct Case {
        const wchar_t* name;
        std::wstring text;
    };
    // An unknown name reads as empty text, the same as an empty property, so reading cannot tell
    // whether a name exists.
    const Case cases[] = {
        { L"itemType", L"TypedProbe" }, { L"text", L"initial" }, { L"number", L"7" }, { L"longNumber", L"8" },
        { L"flag", L"true" }, { L"small", L"-2" }, { L"unsignedNumber", L"-1" }, { L"custom", L"by override" },
        { L"noSuchProperty", L"" }, { L"ItemType", L"" }, // names are case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.name));
        EXPECT_EQ(probe.getProperty(c.name), c.text);
    }
}

TEST(PropertySource, SetsEveryTypeFromTextOrRefusesAsTheTypeDemands)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        bool accepted;
        std::wstring readBack; // the property's text afterwards
    };
    // Numbers are cut to the member's width rather than refused: 70000 - 65536 = 4464 for 16 bits,
    // and 4294967295 becomes -1 for 32. Refusal is for text without leading digits, for flags, and
    // for names that are read-only or unknown.
    const Case cases[] = {
        { L"text", L"new text", true, L"new text" },
        { L"text", L"", true, L"" },
        { L"number", L"42", true, L"42" },
        { L"number", L"-17", true, L"-17" },
        { L"number", L"  9", true, L"9" },
        { L"number", L"12abc", true, L"12" }, // leading digits are enough
        { L"number", L"abc", false, L"7" }, // unchanged
        { L"number", L"", false, L"7" },
        { L"number", L"4294967295", true, L"-1" }, // wraps to 32 bits
        { L"longNumber", L"-5", true, L"-5" },
        { L"longNumber", L"x", false, L"8" },
        { L"small", L"70000", true, L"4464" }, // low 16 bits
        { L"small", L"-1", true, L"-1" },
        { L"small", L"q", false, L"3" },
        { L"unsignedNumber", L"-1", true, L"-1" },
        { L"unsignedNumber", L"123", true, L"123" },
        { L"unsignedNumber", L"nope", false, L"5" },
        { L"flag", L"true", true, L"true" },
        { L"flag", L"TRUE", false, L"false" }, // exact and case-sensitive
        { L"flag", L"1", false, L"false" },
        { L"custom", L"anything", true, L"" }, // nothing is stored by the base
        { L"itemType", L"Other", false, L"TypedProbe" },
        { L"noSuchProperty", L"1", false, L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(std::wstring(c.name) + L"=" + c.value));
        // A new probe for each row, so a refused value is compared with the member's initial one
        // and not with an earlier row's.
        TypedProbe probe;
        EXPECT_EQ(probe.setProperty(c.name, c.value), c.accepted);
        EXPECT_EQ(probe.getProperty(c.name), c.readBack);
    }
    TypedProbe probe;
    ASSERT_TRUE(probe.setProperty(L"unsignedNumber", L"-1"));
    // Checks the member itself, because its text form is "-1" and would not show the unsigned
    // value.
    EXPECT_EQ(probe.unsignedNumber, 4294967295u);
    ASSERT_TRUE(probe.setProperty(L"small", L"70000"));
    EXPECT_EQ(probe.small, 4464);
}

TEST(PropertySource, DatesRoundTripInLocalTimeAndBadDatesAreIgnored)
{
    TypedProbe probe;
    ASSERT_TRUE(probe.setProperty(L"when", L"2024-03-01 14:05:09"));
    EXPECT_EQ(probe.getProperty(L"when"), L"2024-03-01 14:05:09");
    std::tm local {};
    ASSERT_NE(localtime_r(&probe.when, &local), nullptr);
    // tm_year counts from 1900, so 124 is 2024. Reading the member through localtime_r proves that
    // the text was taken as local time and not as UTC.
    EXPECT_EQ(local.tm_year, 124);
    EXPECT_EQ(local.tm_hour, 14);

    struct Case {
        const wchar_t* text;
        const wchar_t* readBack;
    };
    // A date alone means midnight, slashes mean month, day, year, and 2:30:00 PM becomes 14:30.
    // Each form reads back in the one standard layout.
    const Case accepted[] = {
        { L"2023-07-15 23:59:00", L"2023-07-15 23:59:00" }, // summer time where the zone has it
        { L"2023-07-15", L"2023-07-15 00:00:00" },
        { L"07/15/2023 2:30:00 PM", L"2023-07-15 14:30:00" },
        { L"12/31/1999 23:00", L"1999-12-31 23:00:00" },
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(toUtf8(c.text));
        EXPECT_TRUE(probe.setProperty(L"when", c.text));
        EXPECT_EQ(probe.getProperty(L"when"), c.readBack);
    }
    // The value left by the last accepted row; a bad date must neither change it nor reset it to
    // zero.
    const std::time_t before = probe.when;
    for (const wchar_t* bad : { L"not a date", L"2024-13-45 99:99:99", L"2024-03-01 10:00:00 trailing", L"" }) {
        SCOPED_TRACE(toUtf8(bad));
        EXPECT_TRUE(probe.setProperty(L"when", bad)); // reported as taken, as callers expect
        EXPECT_EQ(probe.when, before);
    }
}

TEST(PropertySource, FindsBaseClassPropertiesAndListsEachClassInNameOrder)
{
    DerivedProbe derived;
    // Both classes register itemType; the search starts at the object's own class, so the derived
    // name hides the base's.
    EXPECT_EQ(derived.getProperty(L"itemType"), L"DerivedProbe"); // its own registration wins
    EXPECT_TRUE(derived.setProperty(L"number", L"99")); // registered by the base
    EXPECT_EQ(derived.number, 99);
    EXPECT_TRUE(derived.setProperty(L"extra", L"5"));
    EXPECT_EQ(derived.extra, 5);

    TypedProbe base;
    EXPECT_FALSE(base.setProperty(L"extra", L"1")); // not registered for the base

    std::vector<std::wstring> names;
    // The listing holds only the class's own entries, which is why each one must name TypedProbe
    // as its item type.
    for (const auto& [name, info] : base.getProperties()) {
        names.push_back(name);
        EXPECT_EQ(info->itemType, L"TypedProbe");
    }
    EXPECT_EQ(names,
        (std::vector<std::wstring> { L"custom", L"flag", L"itemType", L"longNumber", L"number", L"small", L"text",
            L"unsignedNumber", L"when" }));
    // These are itemType and extra; inherited names such as number can be set but are not listed.
    EXPECT_EQ(derived.getProperties().size(), 2u); // only what the class itself registered
    EXPECT_EQ(PropertySource::getProperties(ScriptItem::s_runtimeClass).size(), 0u);
}

TEST(PropertySource, RegistrationOnOneThreadDoesNotDisturbReadersOnOthers)
{
    // Each thread builds objects and reads properties while the others register theirs: the
    // first object of a class may be built on a background session's thread.
    std::vector<std::thread> threads;
    // Atomic because all the threads may count into it. Failures are counted here and checked once
    // on the main thread.
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&wrong] {
            for (int i = 0; i < 200; ++i) {
                // Each pass builds a new object, so construction on one thread overlaps with
                // lookups on the others.
                DerivedProbe probe;
                if (!probe.setProperty(L"number", L"11") || probe.getProperty(L"number") != L"11"
                    || probe.getProperty(L"itemType") != L"DerivedProbe")
                    ++wrong;
            }
        });
    // All threads must end before the count is read, and before the counter they hold by reference
    // goes out of scope.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}
