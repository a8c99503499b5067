// The settings files as the desktop program has always read and written them: the bytes below
// are those Qt's INI settings wrote and the values it read, so that a file written by either
// program reads the same in the other, and a rewrite keeps what it does not know.
#include "platform/settings/Settings.h"

#include "base/GenericException.h"
#include "base/Text.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include <sys/wait.h>
#include <unistd.h>

namespace ostrel::settings {
namespace {

using test::TempDir;

// Every kind of text and name, written through the settings in one go.
constexpr std::string_view WRITTEN = "[General]\n"
                                     "top=1\n"
                                     "\n"
                                     "[A]\n"
                                     "b\\c=deep\n"
                                     "\n"
                                     "[%General]\n"
                                     "x=1\n"
                                     "\n"
                                     "[Keys]\n"
                                     "B=1\n"
                                     "a=1\n"
                                     "a.b-c_d=1\n"
                                     "pct%25=1\n"
                                     "with%20space=1\n"
                                     "%E9=1\n"
                                     "%U65E5=1\n"
                                     "%UD83D%UDE00=1\n"
                                     "\n"
                                     "[Main%20Window]\n"
                                     "Left=-120\n"
                                     "\n"
                                     "[Sec%20tion]\n"
                                     "%E4=v\n"
                                     "\n"
                                     "[Settings]\n"
                                     "Log%20Threshold=2\n"
                                     "\n"
                                     "[Values]\n"
                                     "k00=plain\n"
                                     "k01=\"with space \"\n"
                                     "k02=\" lead\"\n"
                                     "k03=\"a;b\"\n"
                                     "k04=\"a,b\"\n"
                                     "k05=\"a=b\"\n"
                                     "k06=quote\\\"s\n"
                                     "k07=back\\\\slash\n"
                                     "k08=tab\\there\n"
                                     "k09=new\\nline\n"
                                     "k10=\\x1\\x63trl\n"
                                     "k11=@@at\n"
                                     "k12=@@@two\n"
                                     "k13=\xc3"
                                     "\xa9"
                                     " \xc3"
                                     "\xbc"
                                     "\n"
                                     "k14=\xe6"
                                     "\x97"
                                     "\xa5"
                                     "\xe6"
                                     "\x9c"
                                     "\xac"
                                     "\n"
                                     "k15=\xf0"
                                     "\x9f"
                                     "\x98"
                                     "\x80"
                                     "\n"
                                     "k16=\n"
                                     "k17=0x1f\n"
                                     "k18=trail\\t\n"
                                     "k19=\x7f"
                                     "del\n"
                                     "k20=nul-next\n"
                                     "nul=@String(a\\0\\x31\\x62)\n"
                                     "\n"
                                     "[%General]\n"
                                     "y=1\n";

// Input for the two tests below, one that reads it and one that rewrites it. It mixes forms a save
// would not produce: blanks around names and values, comments, raw UTF-8 in a name, bytes that are
// no UTF-8, a section given twice and a line without '='. "[ general ]" holds the values that have
// no section, whereas "[%General]" is a section really called General, so g is found under the
// empty section name and G under General.
constexpr std::string_view HAND_EDITED = "[Settings]\n"
                                         "Log%20File = /var/log/a.log  \n"
                                         "Log%20Threshold= 3 \n"
                                         "list=a, b ,c\n"
                                         "quoted=\"a, b\", c\n"
                                         "q2=\"x;y\"\n"
                                         "q3=\"  spaced  \"\n"
                                         "esc=tab\\there\\x41\\101\\q\n"
                                         "comment=value ; trailing comment\n"
                                         ";full comment\n"
                                         "byte=@ByteArray(h\\xe9llo)\n"
                                         "byteutf=@ByteArray(caf\\xc3\\xa9)\n"
                                         "inv=@Invalid()\n"
                                         "at=@@x\n"
                                         "unk=@Foo\n"
                                         "rect=@Rect(1 2 3 4)\n"
                                         "size=@Size(1 2 3)\n"
                                         "int1=+42\n"
                                         "int2=-0\n"
                                         "int3=99999999999\n"
                                         "int4=0x10\n"
                                         "int5= 7 \n"
                                         "str=@String(a\\0b)\n"
                                         "key\\slash=1\n"
                                         "pct%41%=1\n"
                                         "u%U00e9=1\n"
                                         "raw\xc3"
                                         "\xa9"
                                         "=1\n"
                                         "bad\xff"
                                         "=\xff"
                                         "\xfe"
                                         "\n"
                                         "empty=\n"
                                         "\n"
                                         "[Main%20Window]\n"
                                         "Left=-5\n"
                                         "\n"
                                         "[ general ]\n"
                                         "g=1\n"
                                         "[%General]\n"
                                         "G=2\n"
                                         "[Settings]\n"
                                         "dup=second\n"
                                         "[Other]\n"
                                         "line=cont\\\n"
                                         "nued\n"
                                         "noeq\n";

// HAND_EDITED after two changes: Log File set to /x and a new key added under Zeta. Sections and
// names come out sorted, with the sectionless values first under [General]. The two [Settings]
// parts are merged, and the comments and the line without '=' are gone. Values take one standard
// form: "a, b ,c" becomes "a, b, c", and the bytes FF FE become two U+FFFD, each written as EF BF
// BD. @Rect has its four numbers and stays a typed value, but @Size with three numbers is plain
// text, so its '@' is doubled.
constexpr std::string_view HAND_EDITED_REWRITTEN = "[General]\n"
                                                   "g=1\n"
                                                   "\n"
                                                   "[%General]\n"
                                                   "G=2\n"
                                                   "\n"
                                                   "[Main%20Window]\n"
                                                   "Left=-5\n"
                                                   "\n"
                                                   "[Other]\n"
                                                   "line=contnued\n"
                                                   "\n"
                                                   "[Settings]\n"
                                                   "Log%20File=/x\n"
                                                   "Log%20Threshold=3\n"
                                                   "at=@@x\n"
                                                   "bad%UFFFD=\xef"
                                                   "\xbf"
                                                   "\xbd"
                                                   "\xef"
                                                   "\xbf"
                                                   "\xbd"
                                                   "\n"
                                                   "byte=@ByteArray(h\\xe9llo)\n"
                                                   "byteutf=@ByteArray(caf\\xc3\\xa9)\n"
                                                   "comment=value\n"
                                                   "dup=second\n"
                                                   "empty=\n"
                                                   "esc=tab\\thereAA\n"
                                                   "int1=+42\n"
                                                   "int2=-0\n"
                                                   "int3=99999999999\n"
                                                   "int4=0x10\n"
                                                   "int5=7\n"
                                                   "inv=@Invalid()\n"
                                                   "key\\slash=1\n"
                                                   "list=a, b, c\n"
                                                   "pctA%25=1\n"
                                                   "q2=\"x;y\"\n"
                                                   "q3=\"  spaced  \"\n"
                                                   "quoted=\"a, b\", c\n"
                                                   "raw%E9=1\n"
                                                   "rect=@Rect(1 2 3 4)\n"
                                                   "size=@@Size(1 2 3)\n"
                                                   "str=@String(a\\0\\x62)\n"
                                                   "unk=@@Foo\n"
                                                   "u%E9=1\n"
                                                   "\n"
                                                   "[Zeta]\n"
                                                   "new%20key=added\n";

// Sets values of many kinds through one object, compares the whole file with WRITTEN, then reads
// some of them back through a second object. As the comparison is of raw bytes, the order of
// sections and names, the blank lines between sections and the form of each escape all count.
TEST(SettingsFile, WritesTheBytesTheDesktopProgramWrites)
{
    const TempDir dir;
    const auto file = dir.file("Ostrel.ini");
    {
        // The inner block matters: the file is saved when this object is destroyed, so the bytes
        // can be compared only after the block has closed.
        Settings settings(file);
        // The position of a text gives its key: the fifth, "a,b", becomes k04, which is quoted in
        // the file because a bare comma separates list items. A new text in the middle would shift
        // the keys after it, so WRITTEN has to change along with this list. The literals after
        // \x01 and \x7f are split because a hex escape takes in all hex digits that follow, and
        // the c of "ctrl" and the d and e of "del" are such digits.
        const char* values[] = { "plain", "with space ", " lead", "a;b", "a,b", "a=b", "quote\"s", "back\\slash",
            "tab\there", "new\nline",
            "\x01"
            "ctrl",
            "@at", "@@two", "é ü", "日本", "😀", "", "0x1f", "trail\t",
            "\x7f"
            "del",
            "nul-next" };
        int index = 0;
        for (const char* value : values) {
            // The padding keeps the sorted order of the file equal to the order of the array: k02
            // comes before k10, while a plain k2 would sort after it.
            const std::string name = (index < 10 ? "k0" : "k") + std::to_string(index);
            settings.setString(L"Values", fromUtf8(name), fromUtf8(value));
            ++index;
        }
        // The NUL is joined on as a character, since a wide literal turned into a string would end
        // at it. Text with a NUL is stored as @String(...). The 1 and b behind the NUL are hex
        // digits, so they are written as \x31 and \x62 to keep them from being read as part of the
        // escape before them. The c in k10 is written as \x63 for the same reason.
        settings.setString(L"Values", L"nul", std::wstring(L"a") + L'\0' + L"1b");
        settings.setInt(SECTION_MAIN_WINDOW, L"Left", -120);
        settings.setInt(SECTION_SETTINGS, L"Log Threshold", 2);
        // The names are given unsorted on purpose. In the file B stands before a, and é comes
        // after "with space", so the order is that of the decoded names, capitals first, and not
        // of their escaped form. Characters up to FF are escaped as % and two digits (é is %E9),
        // higher ones as %U and four (日 is %U65E5). The emoji lies beyond four digits and becomes
        // the surrogate pair %UD83D%UDE00.
        for (const wchar_t* name : { L"with space", L"pct%", L"é", L"日", L"😀", L"a.b-c_d", L"B", L"a" })
            settings.setInt(L"Keys", name, 1);
        // General and general are two sections, as case counts. Both are written as [%General],
        // because plain [General] is kept for values without a section. They still stand apart in
        // the file: the capital one sorts between A and Keys, the small one after Values.
        settings.setInt(L"General", L"x", 1);
        settings.setInt(L"general", L"y", 1);
        // An empty section name puts the value under [General], which comes before the other
        // sections.
        settings.setInt(L"", L"top", 1);
        settings.setString(L"Sec tion", L"ä", L"v");
        // A slash in a name is written as a backslash, so b/c is stored as b\c. Reading turns it
        // back, which the check on b/c further down relies on.
        settings.setString(L"A", L"b/c", L"deep");
    }
    EXPECT_EQ(test::readFileBytes(file), WRITTEN);

    // Opened once the writer is gone. The checks below cover one case each of what reading has to
    // undo: quotes, the \n escape, the doubled '@', UTF-8 outside the basic plane, a NUL inside
    // the text, a slash in a name and a value without a section.
    const Settings reread(file);
    EXPECT_EQ(reread.getString(L"Values", L"k01"), L"with space ");
    EXPECT_EQ(reread.getString(L"Values", L"k09"), L"new\nline");
    EXPECT_EQ(reread.getString(L"Values", L"k11"), L"@at");
    EXPECT_EQ(reread.getString(L"Values", L"k15"), L"😀");
    EXPECT_EQ(reread.getString(L"Values", L"nul"), std::wstring(L"a") + L'\0' + L"1b");
    EXPECT_EQ(reread.getString(L"A", L"b/c"), L"deep");
    EXPECT_EQ(reread.getInt(L"", L"top"), 1);
}

// A file edited by hand: values as Qt's settings read them (nullopt: missing, the default given).
TEST(SettingsFile, ReadsAHandEditedFileAsTheDesktopProgramReadsIt)
{
    const TempDir dir;
    test::writeFileBytes(dir.file("Ostrel.ini"), std::string(HAND_EDITED));
    Settings settings(dir.file("Ostrel.ini"));
    // What three calls should give for one value: text decides contains and getString, number
    // decides getInt. The two are independent, as a value can have a text and still be no number.
    // An empty text is not the same as none: "list" is contained and reads as an empty string, not
    // as the default.
    struct Case {
        std::wstring_view section, name;
        std::optional<std::wstring_view> text;
        std::optional<int> number;
    };
    // Some rows worked through: in esc, \x41 is hex and \101 octal for A, and the unknown \q is
    // dropped, which leaves "AA" after "here". In byte, E9 alone is no valid UTF-8 and reads as
    // U+FFFD, while C3 A9 in byteutf is é. In pct%41%, %41 is A and the lone % stays. int3 is
    // larger than an int can hold and int4 is hex, so both give the default number. In line, the
    // backslash at the line's end joins "cont" and "nued".
    const Case cases[] = {
        { L"Settings", L"Log File", L"/var/log/a.log", std::nullopt },
        { L"Settings", L"Log Threshold", L"3", 3 },
        { L"Settings", L"list", L"", std::nullopt }, // a list is no text
        { L"Settings", L"quoted", L"", std::nullopt },
        { L"Settings", L"q2", L"x;y", std::nullopt },
        { L"Settings", L"q3", L"  spaced  ", std::nullopt },
        { L"Settings", L"esc", L"tab\thereAA", std::nullopt },
        { L"Settings", L"comment", L"value", std::nullopt },
        { L"Settings", L"byte", L"h\xFFFDllo", std::nullopt },
        { L"Settings", L"byteutf", L"café", std::nullopt },
        { L"Settings", L"at", L"@x", std::nullopt },
        { L"Settings", L"unk", L"@Foo", std::nullopt },
        { L"Settings", L"rect", L"", std::nullopt },
        { L"Settings", L"size", L"@Size(1 2 3)", std::nullopt },
        { L"Settings", L"int1", L"+42", 42 },
        { L"Settings", L"int2", L"-0", 0 },
        { L"Settings", L"int3", L"99999999999", std::nullopt },
        { L"Settings", L"int4", L"0x10", std::nullopt },
        { L"Settings", L"int5", L"7", 7 },
        { L"Settings", L"key/slash", L"1", 1 },
        { L"Settings", L"pctA%", L"1", 1 },
        { L"Settings", L"ué", L"1", 1 },
        { L"Settings", L"rawé", L"1", 1 },
        { L"Settings", L"empty", L"", std::nullopt },
        { L"Settings", L"dup", L"second", std::nullopt }, // the section given twice
        { L"Settings", L"noeq", std::nullopt, std::nullopt },
        { L"Main Window", L"Left", L"-5", -5 },
        { L"", L"g", L"1", 1 },
        { L"General", L"G", L"2", 2 },
        { L"Other", L"line", L"contnued", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(std::wstring(c.section) + L"/" + std::wstring(c.name)));
        EXPECT_EQ(settings.contains(c.section, c.name), c.text.has_value());
        // A row without a text expects the default passed in, so the word "default" must not be
        // the text of a row.
        EXPECT_EQ(settings.getString(c.section, c.name, L"default"), c.text ? *c.text : L"default");
        // No row expects -99, so getting it back can only mean that the value was not read as a
        // number.
        EXPECT_EQ(settings.getInt(c.section, c.name, -99), c.number.value_or(-99));
    }
    // "@Invalid()": there, with no value.
    EXPECT_TRUE(settings.contains(L"Settings", L"inv"));
    // This differs from the line "empty=", which reads as an empty text. Here getString gives the
    // default although contains says true, so contains alone does not tell whether a caller will
    // get its own default back.
    EXPECT_EQ(settings.getString(L"Settings", L"inv", L"default"), L"default");
    std::wstring textWithNul = L"a";
    // The file has @String(a\0b). The b is no octal digit, so it ends the escape and counts as
    // text of its own. Appending the NUL by itself keeps it in the expected string.
    textWithNul += L'\0';
    EXPECT_EQ(settings.getString(L"Settings", L"str"), textWithNul + L"b");
    // Names come back decoded and sorted, and the repeated [Settings] counts once. General stands
    // for [%General]; the value g, which has no section, adds no empty name to the list.
    EXPECT_EQ(
        settings.getSections(), (std::vector<std::wstring> { L"General", L"Main Window", L"Other", L"Settings" }));
    // A line without '=' makes the file one that sync reports, values read all the same.
    EXPECT_THROW(settings.sync(), GenericException);
}

// A rewrite keeps every value it was not asked to change, lists and typed values included, in
// the form the desktop program writes them.
TEST(SettingsFile, KeepsWhatItDoesNotWriteWhenItRewritesAFile)
{
    const TempDir dir;
    test::writeFileBytes(dir.file("Ostrel.ini"), std::string(HAND_EDITED));
    {
        // The changes are saved when this block ends. The line without '=', for which sync throws
        // in the test above, does not keep the file from being rewritten.
        Settings settings(dir.file("Ostrel.ini"));
        settings.setString(L"Zeta", L"new key", L"added");
        // Replaces a value that is in the file already, while the line before adds a section the
        // file does not have. The rewrite has to handle both and carry over the rest.
        settings.setString(SECTION_SETTINGS, L"Log File", L"/x");
    }
    EXPECT_EQ(test::readFileBytes(dir.file("Ostrel.ini")), HAND_EDITED_REWRITTEN);
}

// Objects on one file in the process see each other's changes at once; nothing is written
// until a change is to be.
TEST(SettingsFile, SharesChangesInTheProcessAndWritesOnlyChanges)
{
    const TempDir dir;
    // The test does not create the folder "sub" itself, yet the file is read from it after the
    // first block, so the folder has to be there by the time the change is saved.
    const auto file = dir.file("sub") / "Ostrel.ini";
    {
        Settings first(file);
        // Opened before the change is made, so it can show the new value only by sharing it with
        // first, not by having loaded it when it was opened.
        const Settings second(file);
        first.setString(SECTION_SETTINGS, L"Proxy", L"none");
        EXPECT_EQ(second.getString(SECTION_SETTINGS, L"Proxy"), L"none");
        // There is still no file at this point, so second cannot have taken the value from the
        // disk. Setting a value does not write it straight away; the save comes when the block
        // ends.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    EXPECT_EQ(test::readFileBytes(file), "[Settings]\nProxy=none\n");
    {
        // An object that is opened and closed without a change leaves the file's bytes as they
        // were.
        const Settings reader(file);
    }
    EXPECT_EQ(test::readFileBytes(file), "[Settings]\nProxy=none\n");
}

// The user's file first, then the organisation's beside it; a lock left by a writer that has
// gone does not stop the next save.
TEST(SettingsFile, FallsBackToTheOrganisationFileAndTakesOverALeftLock)
{
    // The default constructor finds its files through XDG_CONFIG_HOME, so the variable has to
    // point to the temporary folder, and the files and the lock have to be in place, before the
    // Settings object is made.
    const TempDir dir;
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string because the pointer from getenv may no longer be valid after setenv.
    // The optional keeps "not set" apart from "set to nothing", so that the end of the test can
    // put back either state.
    const std::optional<std::string> restore = oldConfig ? std::optional<std::string>(oldConfig) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    std::filesystem::create_directories(dir.file("Ostrel Software"));
    // Shared is given only here and Own in both files, so the reads below show both rules: a name
    // the user's file lacks comes from this one, and a name in both comes from the user's.
    test::writeFileBytes(dir.file("Ostrel Software.ini"), "[Settings]\nShared=org\nOwn=org\n");
    test::writeFileBytes(dir.file("Ostrel Software") / "Ostrel.ini", "[Settings]\nOwn=mine\n");
    // A child that ends at once gives a process id that really was in use and no longer is.
    // waitpid must come before the lock is written: until it is reaped, an ended child still holds
    // its id and would look like a living process.
    const pid_t gone = ::fork();
    // _exit leaves without running exit handlers, destructors or flushing buffers. The child is a
    // copy of the test program, and an ordinary return would carry on with the tests and delete
    // the parent's temporary folder.
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // The lock stands beside the settings file, under its name with ".lock" added, and its first
    // line is the id of the ended child.
    test::writeFileBytes(dir.file("Ostrel Software") / "Ostrel.ini.lock", std::to_string(gone) + "\nostrel\n" + "\n");
    {
        Settings settings;
        EXPECT_EQ(settings.getFilePath(), dir.file("Ostrel Software") / "Ostrel.ini");
        EXPECT_EQ(settings.getString(SECTION_SETTINGS, L"Shared"), L"org");
        EXPECT_EQ(settings.getString(SECTION_SETTINGS, L"Own"), L"mine");
        // A change is needed here, as without one there would be nothing to save and the left lock
        // would not matter.
        settings.setInt(SECTION_SETTINGS, L"Runs", 1);
        // Sync is called by hand because it reports a failed save by throwing, so a lock that
        // stopped the save would show up here.
        EXPECT_NO_THROW(settings.sync());
    }
    // The environment belongs to the whole process, so later tests would look for their settings
    // in this temporary folder if the variable stayed. The checks above are EXPECTs, which go on
    // after a failure, so this part is still reached.
    if (restore)
        ::setenv("XDG_CONFIG_HOME", restore->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    // Only Runs was added. Shared was read from the organisation's file but not copied into the
    // user's, so a later change to it there still takes effect.
    EXPECT_EQ(test::readFileBytes(dir.file("Ostrel Software") / "Ostrel.ini"), "[Settings]\nOwn=mine\nRuns=1\n");
    // The lock is gone after the save, including the one that was left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("Ostrel Software") / "Ostrel.ini.lock"));
    // The organisation's file serves for reading only: a save leaves its bytes alone.
    EXPECT_EQ(test::readFileBytes(dir.file("Ostrel Software.ini")), "[Settings]\nShared=org\nOwn=org\n");
}

} // namespace
} // namespace ostrel::settings
