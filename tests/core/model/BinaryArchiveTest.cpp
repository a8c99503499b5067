/*
 * Checks the binary form of CXArchive in both directions: `store` turns a series of `out` calls
 * into bytes, `load` runs `in` calls over bytes, and the tests compare hand-written hex as well as
 * the values that come back. The bytes carry no value names, so reads must follow the order of the
 * writes. Classes and objects share one numbering per archive, starting at 1, and later tags point
 * into it, so the hex of a tag depends on what was written before it. Broken input goes through
 * `failureOf`, which reports the cause of the exception.
 */
#include "ArchiveTestClasses.h"

#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <functional>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Runs `read` over the bytes and returns the cause of the ArchiveException it throws.
ArchiveException::Cause failureOf(const std::vector<std::uint8_t>& bytes, const std::function<void(CXArchive&)>& read)
{
    try {
        load(bytes, read);
    } catch (const ArchiveException& e) {
        // Each failure must also carry a message, so every test that goes through here checks that
        // as well as the cause.
        EXPECT_FALSE(e.getMessage().empty());
        return e.getCause();
    }
    // ADD_FAILURE records the failure without returning, unlike FAIL, which cannot be used in a
    // function that returns a value. The caller then compares `none` with its expected cause and
    // fails too.
    ADD_FAILURE() << "no ArchiveException";
    return ArchiveException::none;
}

// Runs `work` on a thread of its own whose stack is `bytes` long.
void runOnStackOf(std::size_t bytes, const std::function<void()>& work)
{
    // The ASSERT macros return from the function on failure, which is why it returns void and
    // hands results back through what `work` captures.
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create wants,
    // so `work` has to travel through the void pointer argument instead.
    const auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // The thread gets the address of the caller's function object, not a copy. That holds only
    // because the join below keeps this function from returning before the thread ends.
    ASSERT_EQ(pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&work)), 0);
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
}

std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    // `a` is taken by value, so the caller's vector stays unchanged unless it is moved in.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(BinaryArchive, WorkedExampleIsByteExact)
{
    ExampleVariable first(L"u", 7);
    ExampleVariable second(L"v", 8);
    // The class takes number 1 when its record is written, `first` takes 2 and `second` takes 3.
    // The second write of `first` is therefore only the tag 02 00, and `second` starts with 01 80,
    // which is 0x8000 plus class number 1.
    const auto bytes = store([&](CXArchive& ar) {
        ar.out(CXArchive::Header { 1, 2, 3 });
        ar.out(L"n", std::int32_t { 5 });
        ar.out(L"s", std::wstring(L"ab"));
        ar.out(&first).out(&first).out(&second).out(static_cast<Persistent*>(nullptr));
        ar.tail();
    });
    // The class record: new-class tag, schema 1, name length 8, the 8-bit name.
    std::vector<std::uint8_t> classRecord = fromHex("FF FF 01 00 08 00");
    // The name is stored with its length in front and no terminating zero, so exactly 8 characters
    // are copied.
    classRecord.insert(classRecord.end(), EXAMPLE_CLASS_NAME, EXAMPLE_CLASS_NAME + 8);
    // Each object's own data: its name string and its number.
    const auto firstData = fromHex("FF FE FF 01 75 00 07 00 00 00");
    const auto secondData = fromHex("FF FE FF 01 76 00 08 00 00 00");
    // The header is five 32-bit words: FFFFFFFF, the three version numbers, and 0. The int32 5
    // follows directly, then the string: FF FE FF marks 16-bit units, 02 counts them, and the
    // units come low byte first.
    std::vector<std::uint8_t> expected = fromHex("FF FF FF FF 01 00 00 00 02 00 00 00 03 00 00 00 00 00 00 00"
                                                 " 05 00 00 00"
                                                 " FF FE FF 02 61 00 62 00");
    expected = concat(expected, classRecord);
    expected = concat(expected, firstData);
    expected = concat(expected, fromHex("02 00 01 80"));
    expected = concat(expected, secondData);
    // The null pointer is the tag 00 00. Nothing follows it, so `tail` adds no bytes in this form.
    expected = concat(expected, fromHex("00 00"));
    EXPECT_EQ(toHex(bytes), toHex(expected));

    load(bytes, [](CXArchive& ar) {
        CXArchive::Header header;
        std::int32_t n = 0;
        std::wstring s;
        std::shared_ptr<Persistent> a, b, c, d;
        ar.in(header).in(L"n", n).in(L"s", s).in(a).in(b).in(c).in(d);
        EXPECT_EQ(header.major, 1);
        EXPECT_EQ(header.minor, 2);
        EXPECT_EQ(header.patch, 3);
        EXPECT_EQ(n, 5);
        EXPECT_EQ(s, L"ab");
        // `a` and `c` are dereferenced below, so a null one has to end the lambda here.
        ASSERT_TRUE(a && c);
        EXPECT_EQ(a, b); // the back reference is the same object
        EXPECT_NE(a, c);
        EXPECT_EQ(d, nullptr);
        EXPECT_EQ(dynamic_cast<ExampleVariable&>(*c).m_name, L"v");
        EXPECT_EQ(dynamic_cast<ExampleVariable&>(*a).m_number, 7);
    });
}

TEST(BinaryArchive, ClassRecordOfTheVariableHasTheDocumentedLayout)
{
    // The worked example's class record for the class name "Variable" with schema 1.
    std::vector<std::uint8_t> record = fromHex("FF FF 01 00 08 00");
    // The array holds nine characters with its terminator; copying up to `name + 8` leaves the
    // terminator out, as the format does.
    const char name[] = "Variable";
    record.insert(record.end(), name, name + 8);
    EXPECT_EQ(toHex(record), "FF FF 01 00 08 00 56 61 72 69 61 62 6C 65");
    // Our writer gives the same layout for a class of the same name length and schema.
    ExampleVariable v;
    const auto bytes = store([&](CXArchive& ar) { ar.out(&v); });
    // 14 is the 6 bytes of tag, schema and length plus the 8 of the name. Without this check the
    // iterator ranges below could run past the end.
    ASSERT_GE(bytes.size(), 14u);
    EXPECT_EQ(toHex(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 6)), "FF FF 01 00 08 00");
    EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 14), EXAMPLE_CLASS_NAME);
}

TEST(BinaryArchive, ScalarsAreLittleEndianWithoutPadding)
{
    // The values have mixed sizes in an order that would need padding in a struct, so a gap
    // anywhere would shift all later bytes. A wchar_t takes two bytes in the archive (0x4142 gives
    // 42 41), whatever its size in memory, and CTime takes eight.
    const auto bytes = store([](CXArchive& ar) {
        ar.out(L"", true).out(L"", false);
        ar.out(L"", std::uint32_t { 0x01020304 }).out(L"", wchar_t { 0x4142 }).out(L"", 'z');
        ar.out(L"", std::int16_t { -2 }).out(L"", std::int32_t { -3 });
        ar.out(L"", std::uint64_t { 0x0102030405060708ULL }).out(L"", std::int64_t { -4 });
        ar.out(L"", 1.5).out(L"", 2.5f).out(L"", std::uint16_t { 0xBEEF }).out(L"", std::uint8_t { 0x7F });
        ar.out(L"", CTime { 0x11223344 }).out(L"", CFileTime { 0x8877665544332211ULL });
    });
    EXPECT_EQ(toHex(bytes),
        "01 00 04 03 02 01 42 41 7A FE FF FD FF FF FF 08 07 06 05 04 03 02 01"
        " FC FF FF FF FF FF FF FF 00 00 00 00 00 00 F8 3F 00 00 20 40 EF BE 7F"
        " 44 33 22 11 00 00 00 00 11 22 33 44 55 66 77 88");
    load(bytes, [](CXArchive& ar) {
        // Both flags start with the opposite of the expected value, so a read that leaves them
        // alone is noticed.
        bool t = false, f = true;
        std::uint32_t u32 = 0;
        wchar_t wc = 0;
        char c = 0;
        std::int16_t i16 = 0;
        std::int32_t i32 = 0;
        std::uint64_t u64 = 0;
        std::int64_t i64 = 0;
        double d = 0;
        float fl = 0;
        std::uint16_t u16 = 0;
        std::uint8_t u8 = 0;
        CTime time;
        CFileTime fileTime;
        ar.in(L"", t).in(L"", f).in(L"", u32).in(L"", wc).in(L"", c).in(L"", i16).in(L"", i32).in(L"", u64);
        ar.in(L"", i64).in(L"", d).in(L"", fl).in(L"", u16).in(L"", u8).in(L"", time).in(L"", fileTime);
        EXPECT_TRUE(t);
        EXPECT_FALSE(f);
        EXPECT_EQ(u32, 0x01020304u);
        EXPECT_EQ(wc, wchar_t { 0x4142 });
        EXPECT_EQ(c, 'z');
        EXPECT_EQ(i16, -2);
        EXPECT_EQ(i32, -3);
        EXPECT_EQ(u64, 0x0102030405060708ULL);
        EXPECT_EQ(i64, -4);
        EXPECT_EQ(d, 1.5);
        EXPECT_EQ(fl, 2.5f);
        EXPECT_EQ(u16, 0xBEEF);
        EXPECT_EQ(u8, 0x7F);
        EXPECT_EQ(time, CTime { 0x11223344 });
        EXPECT_EQ(fileTime, CFileTime { 0x8877665544332211ULL });
    });
    // Any byte other than 0 reads as true.
    load(fromHex("02"), [](CXArchive& ar) {
        bool b = false;
        ar.in(L"", b);
        EXPECT_TRUE(b);
    });
}

TEST(BinaryArchive, StringsTakeTheShortestLengthFormAndRoundTrip)
{
    struct Case {
        std::size_t length;
        std::string prefix;
    };
    // The cases sit on both sides of each switch of the length form. Up to 254 the length is one
    // byte; 255 becomes FF plus 16 bits. 65533 (FFFD) is the last 16-bit length, because FF
    // followed by FFFE is the mark for wide strings and FFFF announces the 32-bit form. So 65534
    // is already written as FF, FFFF, 0000FFFE.
    const Case cases[] = {
        { 0, "FF FE FF 00" },
        { 3, "FF FE FF 03" },
        { 254, "FF FE FF FE" },
        { 255, "FF FE FF FF FF 00" },
        { 65533, "FF FE FF FF FD FF" },
        { 65534, "FF FE FF FF FF FF FE FF 00 00" },
        { 70000, "FF FE FF FF FF FF 70 11 01 00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Every seventh character is replaced by a letter that depends on its position, so lost or
        // shifted blocks show up, which a run of equal letters would hide.
        std::wstring text(c.length, L'x');
        for (std::size_t i = 0; i < c.length; i += 7)
            text[i] = static_cast<wchar_t>(L'a' + i % 26);
        const auto bytes = store([&](CXArchive& ar) { ar.out(L"s", text); });
        const auto prefix = fromHex(c.prefix);
        // The prefix is followed by two bytes per character; all characters here fit in one 16-bit
        // unit.
        ASSERT_EQ(bytes.size(), prefix.size() + 2 * c.length);
        EXPECT_EQ(toHex(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + prefix.size())), c.prefix);
        load(bytes, [&](CXArchive& ar) {
            std::wstring back;
            ar.in(L"s", back);
            EXPECT_EQ(back, text);
        });
    }
    EXPECT_EQ(toHex(store([](CXArchive& ar) { ar.out(L"s", L"abc"); })), "FF FE FF 03 61 00 62 00 63 00");
}

TEST(BinaryArchive, TextOutsideTheBasicPlaneAndLoneSurrogatesSurvive)
{
    // Here one wchar_t holds the whole code point 0x1F600, while the archive counts 16-bit units:
    // 1 + 2 + 1 + 1 gives the 05 in the expected bytes. When read back, D83D and DE00 must join
    // into one character again, and the DC00 after them must stay alone.
    const std::wstring text = { L'a', static_cast<wchar_t>(0x1F600), static_cast<wchar_t>(0xDC00), L'b' };
    const auto bytes = store([&](CXArchive& ar) { ar.out(L"s", text); });
    // U+1F600 is the pair D83D DE00; the lone low surrogate stays one unit.
    EXPECT_EQ(toHex(bytes), "FF FE FF 05 61 00 3D D8 00 DE 00 DC 62 00");
    load(bytes, [&](CXArchive& ar) {
        std::wstring back;
        ar.in(L"s", back);
        EXPECT_EQ(back, text);
    });
}

TEST(BinaryArchive, EightBitStringsOfOldWritersReadInTheAnsiCodePage)
{
    struct Case {
        std::string bytes;
        std::wstring text;
    };
    // These strings lack the FF FE FF mark, so each stored byte is one character. The length forms
    // are the same as for wide strings: one byte, FF plus 16 bits, or FF FFFF plus 32 bits.
    const Case cases[] = {
        { "03 61 62 63", L"abc" }, { "00", L"" },
        { "03 E9 80 81", L"\u00E9\u20AC\u0081" }, // e-acute, euro sign, an undefined byte kept as itself
        { "FF 00 01", std::wstring(256, L'q') }, // 16-bit length of an 8-bit string
        { "FF FF FF 00 00 01 00", std::wstring(65536, L'q') }, // 32-bit length of an 8-bit string
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto bytes = fromHex(c.bytes);
        // The two long cases list only their length prefix in hex; the body is added here. FF 00
        // 01 announces 0x0100 = 256 characters, so 256 bytes of 'q' must follow.
        if (c.text.size() >= 256)
            bytes.insert(bytes.end(), c.text.size(), 'q');
        load(bytes, [&](CXArchive& ar) {
            std::wstring back;
            ar.in(L"s", back);
            EXPECT_EQ(back, c.text);
        });
    }
    // An 8-bit reader converts a wide stored string to the code page.
    load(fromHex("FF FE FF 02 E9 00 AC 20"), [](CXArchive& ar) {
        std::string narrow;
        ar.in(L"s", narrow);
        // 00E9 becomes the byte E9 and 20AC, the euro sign, becomes 80, the reverse of the mapping
        // in the table above.
        EXPECT_EQ(narrow, "\xE9\x80");
    });
}

TEST(BinaryArchive, HeaderWordsOneAndFiveAreIgnored)
{
    // The writer puts FFFFFFFF in the first word and 0 in the last. Both differ here, and only the
    // three words between them must reach the header.
    load(fromHex("00 00 00 00 0A 00 00 00 0B 00 00 00 0C 00 00 00 77 77 77 77"), [](CXArchive& ar) {
        CXArchive::Header header;
        ar.in(header);
        EXPECT_EQ(header.major, 10);
        EXPECT_EQ(header.minor, 11);
        EXPECT_EQ(header.patch, 12);
    });
}

TEST(BinaryArchive, CountsOfArraysAndListsSwitchToThirtyTwoBitsAtFFFF)
{
    // 0xFFFE is the last count that fits in 16 bits, because FFFF is the escape for a 32-bit
    // count. This differs from string lengths, where FFFE is taken as well and the switch comes
    // one value earlier.
    for (const std::size_t n :
        { std::size_t { 0 }, std::size_t { 0xFFFE }, std::size_t { 0xFFFF }, std::size_t { 70000 } }) {
        SCOPED_TRACE(n);
        std::vector<std::uint8_t> data(n);
        for (std::size_t i = 0; i < n; ++i)
            data[i] = static_cast<std::uint8_t>(i * 31);
        const auto bytes = store([&](CXArchive& ar) { ar.out(L"b", data); });
        // Two bytes hold a short count; a long one takes FFFF plus four bytes, six in all.
        const std::size_t prefix = n < 0xFFFF ? 2 : 6;
        ASSERT_EQ(bytes.size(), prefix + n);
        if (n >= 0xFFFF) {
            EXPECT_EQ(toHex(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 2)), "FF FF");
        }
        load(bytes, [&](CXArchive& ar) {
            // The old contents must vanish: reading a byte array replaces the target, while
            // reading a list of strings, further down, appends to it.
            std::vector<std::uint8_t> back = { 1, 2, 3 };
            ar.in(L"b", back);
            EXPECT_EQ(back, data);
        });
    }
    const std::vector<std::wstring> list = { L"one", L"", L"three" };
    // `outBytes` writes the two bytes without a count, so the reader has to pass the length
    // itself.
    const auto bytes = store([&](CXArchive& ar) { ar.out(L"l", list).outBytes(L"raw", "xy", 2); });
    EXPECT_EQ(toHex(bytes),
        "03 00 FF FE FF 03 6F 00 6E 00 65 00 FF FE FF 00 FF FE FF 05 74 00 68 00 72 00 65 00 65 00 78 79");
    load(bytes, [&](CXArchive& ar) {
        std::vector<std::wstring> back = { L"kept" };
        std::vector<std::uint8_t> raw;
        ar.in(L"l", back).inBytes(L"raw", raw, 2);
        // The outer parentheses keep the preprocessor from splitting the macro arguments at the
        // commas inside the braces.
        EXPECT_EQ(back, (std::vector<std::wstring> { L"kept", L"one", L"", L"three" }));
        EXPECT_EQ(raw, (std::vector<std::uint8_t> { 'x', 'y' }));
    });
}

TEST(BinaryArchive, SharedObjectsComeBackAsOneAndUniqueOwnersRefuseBackReferences)
{
    auto shared = std::make_shared<ArchiveValue>(L"same", 1);
    ArchiveHolder holder;
    holder.m_first = shared;
    holder.m_second = shared;
    // The shared value is written three times, twice inside the holder and once on its own. Only
    // the first carries data; the reader must map all three to one object, across the border of
    // the holder as well.
    const auto bytes = store([&](CXArchive& ar) { ar.out(&holder).out(shared.get()); });
    load(bytes, [](CXArchive& ar) {
        std::shared_ptr<Persistent> read, again;
        ar.in(read).in(again);
        auto& back = dynamic_cast<ArchiveHolder&>(*read);
        ASSERT_NE(back.m_first, nullptr);
        EXPECT_EQ(back.m_first, back.m_second);
        EXPECT_EQ(back.m_first, again);
    });
    // A back reference cannot give a second owner to an object that already has one.
    EXPECT_EQ(failureOf(store([&](CXArchive& ar) { ar.out(shared.get()).out(shared.get()); }),
                  [](CXArchive& ar) {
                      // Reading `a` succeeds and makes it the sole owner. The tag for `b` then
                      // names the same object, and handing it out again would delete it twice, so
                      // the read has to fail.
                      std::unique_ptr<Persistent> a, b;
                      ar.in(a).in(b);
                  }),
        ArchiveException::badIndex);
}

TEST(BinaryArchive, ManyObjectsUseThirtyTwoBitTags)
{
    // Class 1, then objects 2.. ; past number 0x7FFE tags take the 0x7FFF escape.
    constexpr int count = 0x7FFF + 10;
    std::vector<std::unique_ptr<ArchiveValue>> values;
    for (int i = 0; i < count; ++i)
        values.push_back(std::make_unique<ArchiveValue>(L"", i));
    const auto bytes = store([&](CXArchive& ar) {
        for (const auto& v : values)
            ar.out(v);
        ar.out(values.back()).out(values.front());
    });
    // The last object is number count + 1; its back reference is 7F FF + 32-bit number.
    const std::size_t tail = 6 + 2;
    const std::vector<std::uint8_t> end(bytes.end() - static_cast<std::ptrdiff_t>(tail), bytes.end());
    EXPECT_EQ(toHex(end), "FF 7F 0A 80 00 00 02 00");
    load(bytes, [&](CXArchive& ar) {
        std::vector<std::shared_ptr<Persistent>> read(count);
        for (auto& r : read)
            ar.in(r);
        std::shared_ptr<Persistent> last, first;
        ar.in(last).in(first);
        EXPECT_EQ(last, read.back());
        EXPECT_EQ(first, read.front());
        EXPECT_EQ(dynamic_cast<ArchiveValue&>(*read.back()).m_number, count - 1);
    });
    // A new object of a known class past 0x7FFE uses 7F FF + 80000000 | class number.
    EXPECT_EQ(failureOf(fromHex("FF 7F 05 00 00 80"),
                  [](CXArchive& ar) {
                      std::unique_ptr<Persistent> p;
                      ar.in(p);
                  }),
        ArchiveException::badIndex);
}

TEST(BinaryArchive, ObjectSchemaIsTheStoredOneWhileAnObjectReadsAndRestoredAfter)
{
    // A versionable class stored with schema 2 (it is at 3 now): the first object carries the
    // class record, the second a class tag; both read without "extra".
    const auto bytes = fromHex("FF FF 02 00 10 00 41 72 63 68 69 76 65 56 65 72 73 69 6F 6E 65 64"
                               " 05 00 00 00"
                               " 01 80 06 00 00 00");
    load(bytes, [](CXArchive& ar) {
        // 77 is an arbitrary marker. It must be back after the first read although the object
        // itself saw schema 2.
        ar.setObjectSchema(77);
        std::unique_ptr<ArchiveVersioned> a, b;
        ar.in(a);
        EXPECT_EQ(ar.getObjectSchema(), 77u);
        // `b` has only a class tag, with no schema of its own. It sees 2 because the schema is
        // remembered along with the class when the record is read.
        ar.in(b);
        EXPECT_EQ(a->m_schemaSeen, 2u);
        EXPECT_EQ(a->m_base, 5);
        EXPECT_EQ(b->m_schemaSeen, 2u);
        EXPECT_EQ(b->m_base, 6);
    });
    // The named form reads the same tags; both names are ignored.
    load(bytes, [](CXArchive& ar) {
        std::unique_ptr<Persistent> a;
        ar.in(L"whatever", "NoSuchClass", a);
        EXPECT_EQ(dynamic_cast<ArchiveVersioned&>(*a).m_base, 5);
    });
    // Written now, the class reads at its current schema.
    ArchiveVersioned now;
    // `m_extra` is the field that the schema 2 data above lacks; at schema 3 it has to survive the
    // round trip.
    now.m_extra = 9;
    load(store([&](CXArchive& ar) { ar.out(&now); }), [](CXArchive& ar) {
        std::unique_ptr<ArchiveVersioned> back;
        ar.in(back);
        EXPECT_EQ(back->m_schemaSeen, 3u);
        EXPECT_EQ(back->m_extra, 9);
    });
}

TEST(BinaryArchive, BadInputFailsWithTheRightCause)
{
    const auto readObject = [](CXArchive& ar) {
        std::shared_ptr<Persistent> p;
        ar.in(p);
    };
    const auto readString = [](CXArchive& ar) {
        std::wstring s;
        ar.in(L"s", s);
    };
    // All 64 characters (0x40) are present in the input, so the failure cannot be put down to
    // truncated data.
    std::string longName(64, 'A');
    std::vector<std::uint8_t> tooLong = fromHex("FF FF 01 00 40 00");
    tooLong.insert(tooLong.end(), longName.begin(), longName.end());
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::function<void(CXArchive&)> read;
        ArchiveException::Cause cause;
    };
    // Each entry breaks one thing in otherwise plausible input. The entries claiming 4 G elements
    // carry the largest 32-bit count with hardly any data behind it, and must end as endOfFile,
    // not as a failed allocation.
    const Case cases[] = {
        { "unknown class", fromHex("FF FF 01 00 03 00 46 6F 6F"), readObject, ArchiveException::badClass },
        { "class name of 64 characters", tooLong, readObject, ArchiveException::badClass },
        { "schema of a class that is not versionable", fromHex("FF FF 02 00 0C 00 41 72 63 68 69 76 65 56 61 6C 75 65"),
            readObject, ArchiveException::badSchema },
        { "back reference beyond the table", fromHex("05 00"), readObject, ArchiveException::badIndex },
        { "class tag 0", fromHex("00 80"), readObject, ArchiveException::badIndex },
        { "class tag beyond the table", fromHex("03 80"), readObject, ArchiveException::badIndex },
        { "truncated tag", fromHex("FF"), readObject, ArchiveException::endOfFile },
        { "truncated class name", fromHex("FF FF 01 00 0C 00 41 72"), readObject, ArchiveException::endOfFile },
        { "truncated string", fromHex("FF FE FF 05 61 00"), readString, ArchiveException::endOfFile },
        { "string claiming 4 G units", fromHex("FF FE FF FF FF FF FF FF FF FF 61 00"), readString,
            ArchiveException::endOfFile },
        { "8-bit string claiming 4 G bytes", fromHex("FF FF FF FF FF FF FF 61"), readString,
            ArchiveException::endOfFile },
        { "list claiming 4 G strings", fromHex("FF FF FF FF FF FF 00"),
            [](CXArchive& ar) {
                std::vector<std::wstring> l;
                ar.in(L"l", l);
            },
            ArchiveException::endOfFile },
        { "byte array claiming 4 G bytes", fromHex("FF FF FF FF FF FF 00"),
            [](CXArchive& ar) {
                std::vector<std::uint8_t> b;
                ar.in(L"b", b);
            },
            ArchiveException::endOfFile },
        { "truncated header", fromHex("FF FF FF FF 01 00"),
            [](CXArchive& ar) {
                CXArchive::Header h;
                ar.in(h);
            },
            ArchiveException::endOfFile },
        { "object of another kind than asked for", store([](CXArchive& ar) {
             // The stored object is intact and its class is known; only the type of the pointer
             // that receives it does not match.
             ArchiveValue v;
             ar.out(&v);
         }),
            [](CXArchive& ar) {
                std::unique_ptr<ArchiveNode> node;
                ar.in(node);
            },
            ArchiveException::badClass },
        { "writing to a load archive", {}, [](CXArchive& ar) { ar.out(L"x", std::int32_t { 1 }); },
            ArchiveException::readOnly },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureOf(c.bytes, c.read), c.cause);
    }
}

TEST(BinaryArchive, RefusesWritingWhatCannotBeStoredAndReadingFromAStoreArchive)
{
    // The first half leaves the archive open after the refused object, and the second half goes on
    // with the same archive, so the wrong direction must be detected after an earlier failure too.
    ArchiveUnstorable unstorable;
    CByteArrayStream stream;
    CXArchive archive(stream, ArchiveMode::Store);
    try {
        archive.out(&unstorable);
        FAIL() << "stored an unstorable object";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.getCause(), ArchiveException::notSupported);
        // The message has to name the class, since the cause alone does not tell which object of a
        // larger tree was refused.
        EXPECT_NE(std::string(e.what()).find("ArchiveUnstorable"), std::string::npos);
    }
    std::int32_t value = 0;
    try {
        archive.in(L"x", value);
        FAIL() << "read from a store archive";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.getCause(), ArchiveException::writeOnly);
    }
}

TEST(BinaryArchive, ReferencesToAnObjectStillBeingReadAndDeepNestingFail)
{
    // A holder whose first member refers back to the holder itself (object 2).
    EXPECT_EQ(failureOf(fromHex("FF FF 01 00 0D 00 41 72 63 68 69 76 65 48 6F 6C 64 65 72 02 00 00 00"),
                  [](CXArchive& ar) {
                      std::shared_ptr<Persistent> p;
                      ar.in(p);
                  }),
        ArchiveException::badIndex);
    // Holders nested far deeper than any document: fails cleanly instead of exhausting the stack.
    std::vector<std::uint8_t> deep = fromHex("FF FF 01 00 0D 00 41 72 63 68 69 76 65 48 6F 6C 64 65 72");
    for (int i = 0; i < 5000; ++i) {
        deep.push_back(0x01);
        deep.push_back(0x80);
    }
    // The data never closes the holders. A reader without a depth limit that survived the
    // recursion would report endOfFile, so badSchema shows that the limit stopped it.
    EXPECT_EQ(failureOf(deep,
                  [](CXArchive& ar) {
                      std::shared_ptr<Persistent> p;
                      ar.in(p);
                  }),
        ArchiveException::badSchema);

    // Within that limit, but on a thread whose stack cannot hold it (a session's thread, an
    // instrumented build): still a clean failure, not an overflow.
    deep.resize(19 + 2 * 900);
    ArchiveException::Cause onSmallStack = ArchiveException::none;
    runOnStackOf(640 * 1024, [&] {
        // The variable is written on the other thread and read after `runOnStackOf` has joined it,
        // so no lock is needed.
        onSmallStack = failureOf(deep, [](CXArchive& ar) {
            std::shared_ptr<Persistent> p;
            ar.in(p);
        });
    });
    EXPECT_EQ(onSmallStack, ArchiveException::badSchema);
}

TEST(BinaryArchive, TreeRoundTripsThroughAFile)
{
    TempDir dir;
    ArchiveNode root;
    root.m_label = L"root";
    // Gives a root with three children and one grandchild under each, seven nodes in three levels.
    for (int i = 0; i < 3; ++i) {
        auto child = std::make_unique<ArchiveNode>();
        child->m_label = L"child " + std::to_wstring(i);
        child->m_children.push_back(std::make_unique<ArchiveNode>());
        root.m_children.push_back(std::move(child));
    }
    {
        // The inner scope destroys the archive and the file stream before the same path is opened
        // for reading.
        FileStream file(dir.file("tree.ol"), FileMode::Write);
        CXArchive ar(file, ArchiveMode::Store, 16); // a tiny buffer exercises the flushing
        ar.out(CXArchive::Header { 3, 0, 1 }).out(&root);
        ar.tail();
        ar.close();
    }
    FileStream file(dir.file("tree.ol"), FileMode::Read);
    // With a buffer of 16 bytes, smaller than the header of 20, values cross refills when reading
    // too.
    CXArchive ar(file, ArchiveMode::Load, 16);
    CXArchive::Header header;
    std::unique_ptr<ArchiveNode> back;
    ar.in(header).in(back);
    EXPECT_EQ(header.major, 3);
    ASSERT_EQ(back->m_children.size(), 3u);
    EXPECT_EQ(back->m_children[2]->m_label, L"child 2");
    EXPECT_EQ(back->m_children[2]->m_children.size(), 1u);
}
