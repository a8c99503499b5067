// Plug-in packages are real zip files written here with minizip: hostile entry names and links,
// entries in another plug-in's folder and size bombs are refused before anything is written, the
// question shows every entry escaped, and nothing ever lands outside the plug-in's own folder, nor
// stays behind when an install fails midway.
#include "app/toolbox/PluginInstaller.h"
#include "app/toolbox/ToolPackage.h"

#include "base/GenericException.h"
#include "base/UniqueFd.h"

#include "tests/support/TestSupport.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

using namespace ostrel;
using ostrel::test::TempDir;

namespace {

// One entry for writeZip. For a link the content is the path it points to, as zip files store
// symbolic links.
struct ZipEntry {
    std::string name;
    std::string content;
    bool link = false;
};

// Packs the entries in the order given and replaces a file already at that path, which lets a test
// write a second package under the same name. A failed ASSERT leaves only this helper, so the
// calling test still runs on and reports its own failures as well.
void writeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries)
{
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info {};
        // The fields run from seconds up to the year, and months count from 0, so 11 is December.
        info.tmz_date = { 5, 30, 12, 14, 11, 2026 }; // 2026-12-14 12:30:05
        // The upper 16 bits of the external attributes hold the Unix mode: 0120000 marks a
        // symbolic link and 0777 is its permissions. Other entries keep 0 and carry no mode.
        if (entry.link)
            info.external_fa = 0120777UL << 16;
        ASSERT_EQ(zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                      Z_DEFAULT_COMPRESSION, 0),
            ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, entry.content.data(), static_cast<unsigned>(entry.content.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    // Closing writes the central directory, the table that readers start from; before this the
    // file is no readable package.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// An entry written as it is packed, with the sizes and CRC the table is to declare (a table that
// lies, or a bomb whose table tells the truth, without packing its bytes here).
struct RawEntry {
    std::string name;
    std::string packed; // raw deflate data
    // Goes into the table as it stands; nothing compares it with what the packed bytes inflate to.
    std::uint64_t declaredSize = 0;
    std::uint32_t crc = 0;
};

// Writes the ordinary entries with writeZip and then reopens the finished file to append the raw
// one, so the raw entry comes last in the table. writeZip has to run first, because it would
// replace a file that already held the raw entry.
void writeRawZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries, const RawEntry& raw)
{
    writeZip(file, entries);
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_ADDINZIP);
    ASSERT_NE(zip, nullptr);
    zip_fileinfo info {};
    // The last two arguments switch on raw mode and zip64. In raw mode minizip stores the bytes as
    // they are given, and Z_DEFLATED only labels them, so they need not be deflate data at all.
    ASSERT_EQ(zipOpenNewFileInZip2_64(zip, raw.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                  Z_DEFAULT_COMPRESSION, 1, 1),
        ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, raw.packed.data(), static_cast<unsigned>(raw.packed.size())), ZIP_OK);
    // A raw close takes the unpacked size and the CRC from the caller, since minizip has not seen
    // the unpacked bytes. This is where a table that disagrees with its data comes from.
    ASSERT_EQ(zipCloseFileInZipRaw64(zip, raw.declaredSize, raw.crc), ZIP_OK);
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Raw deflate data of `bytes`, as minizip packs them (read back raw from a package of their own).
std::string deflated(const std::string& bytes)
{
    ostrel::test::TempDir dir;
    const std::filesystem::path file = dir.path() / "one.zip";
    writeZip(file, { { "one", bytes } });
    unzFile zip = unzOpen64(file.c_str());
    EXPECT_NE(zip, nullptr);
    EXPECT_EQ(unzGoToFirstFile(zip), UNZ_OK);
    int method = 0;
    int level = 0;
    // The final 1 asks for raw reading, so the loop below gets the packed bytes and not the
    // inflated ones.
    EXPECT_EQ(unzOpenCurrentFile2(zip, &method, &level, 1), UNZ_OK);
    std::string packed;
    std::array<char, 65536> block {};
    // The read returns 0 at the end of the entry and a negative number on an error; both end the
    // loop.
    for (int got = 0; (got = unzReadCurrentFile(zip, block.data(), block.size())) > 0;)
        packed.append(block.data(), static_cast<std::size_t>(got));
    unzCloseCurrentFile(zip);
    unzClose(zip);
    return packed;
}

// The fixed seed gives the same bytes on every run, so a case that depends on them cannot pass one
// day and fail the next. They serve as packed data: in one test only their length matters, in
// another they must fail to inflate.
std::string randomBytes(std::size_t size)
{
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// A file that cannot be opened reads as an empty string, so comparing the result with non-empty
// text also proves that the file exists.
std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file below the folder, relative to it.
std::vector<std::string> packageFilesBelow(const std::filesystem::path& folder)
{
    // Folders are listed as well as files, so a leftover empty folder shows up in a comparison.
    // Links to folders are listed but not entered.
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        found.push_back(std::filesystem::relative(entry.path(), folder).string());
    // Directory iteration has no fixed order; sorting lets the callers compare whole lists.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

// checkEntryName returns a value when it refuses a name and nothing when it accepts one, hence
// has_value() below.
TEST(ToolPackage, EntryNamesThatLeaveTheFolderAreRefused)
{
    struct Case {
        std::string name;
        bool refused;
    };
    // A backslash separates folders just as a slash does, and "." is harmless while a ".." that
    // climbs out is not. The name with a NUL needs its explicit length of 3, or the string would
    // end after "a". The last name has a part of 256 characters, one more than common Linux file
    // systems allow.
    const std::vector<Case> cases {
        { "init.js", false },
        { "myplugin/init.js", false },
        { "myplugin\\sub\\page.html", false },
        { "a/./b.js", false },
        { "..", true },
        { "../evil.js", true },
        { "myplugin/../../evil.js", true },
        { "myplugin\\..\\..\\evil.js", true },
        { "/etc/evil.js", true },
        { "\\evil.js", true },
        { "C:\\evil.js", true },
        { "c:evil.js", true },
        { "", true },
        { std::string("a\0b", 3), true },
        { std::string(300, 'x'), true },
        { "folder/" + std::string(256, 'y'), true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToolPackage::checkEntryName(c.name).has_value(), c.refused) << c.name;
}

TEST(ToolPackage, HostilePackagesWriteNothingAnywhere)
{
    TempDir dir;
    // Two levels deep, so that a climbing name would land where the test can look: "../outside.js"
    // in home, and "good/../../../outside.js" in the temporary folder itself.
    const std::filesystem::path plugins = dir.path() / "home" / "plugins";
    // Each package starts with a good entry, which shows that one bad entry stops the whole
    // package and not just itself.
    const std::vector<std::vector<ZipEntry>> packages {
        { { "good/init.js", "ok" }, { "../outside.js", "bad" } },
        { { "good/init.js", "ok" }, { "good/../../../outside.js", "bad" } },
        { { "good/init.js", "ok" }, { (dir.path() / "outside.js").string(), "bad" } },
        { { "good/init.js", "ok" }, { "good/link", (dir.path() / "outside.js").string(), true } },
        { { "good/init.js", "ok" }, { "good/" + std::string(300, 'n'), "bad" } },
    };
    for (std::size_t i = 0; i < packages.size(); ++i) {
        const std::filesystem::path file = dir.path() / ("hostile" + std::to_string(i) + ".opz");
        writeZip(file, packages[i]);
        bool asked = false;
        const InstallResult result = PluginInstaller::install(file, plugins, [&](const std::wstring&) {
            asked = true;
            return true;
        });
        EXPECT_EQ(result.outcome, InstallOutcome::Refused) << i;
        EXPECT_FALSE(asked) << i; // refused before the question
        EXPECT_NE(result.message.find(L"outside its folder"), std::wstring::npos) << i;
        // Extraction is also called directly, past the installer, because extractAll has to refuse
        // such a package by itself.
        ToolPackage package(file);
        EXPECT_THROW(package.extractAll(plugins), GenericException) << i;
    }
    // The plug-ins folder was never created by the test, so its absence shows that neither call
    // got as far as making folders.
    EXPECT_FALSE(std::filesystem::exists(plugins)); // not even the good entries
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "outside.js"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "home" / "outside.js"));
}

// Runs the same package twice, first declined and then accepted. The order matters: only while
// nothing is installed can the test see that declining leaves even the plug-ins folder uncreated.
TEST(ToolPackage, InstallsBelowThePluginsFolderOnlyAfterTheTesterAgrees)
{
    TempDir dir;
    const std::filesystem::path plugins = dir.path() / "plugins";
    const std::filesystem::path file = dir.path() / "nice.opz";
    // Covers a folder entry with no content, a plain file, and a name with backslashes that has to
    // end up as nested folders.
    writeZip(file, { { "nice/", "" }, { "nice/init.js", "start();" }, { "nice\\pages\\view.html", "<p>hi</p>" } });

    std::wstring question;
    InstallResult result = PluginInstaller::install(file, plugins, [&](const std::wstring& text) {
        question = text;
        return false;
    });
    EXPECT_EQ(result.outcome, InstallOutcome::Declined);
    EXPECT_NE(question.find(L"nice/init.js"), std::wstring::npos);
    EXPECT_FALSE(std::filesystem::exists(plugins));

    result = PluginInstaller::install(file, plugins, [](const std::wstring&) { return true; });
    EXPECT_EQ(result.outcome, InstallOutcome::Installed);
    EXPECT_EQ(result.message, std::wstring(PluginInstaller::INSTALLED));
    EXPECT_EQ(packageFilesBelow(plugins),
        (std::vector<std::string> { "nice", "nice/init.js", "nice/pages", "nice/pages/view.html" }));
    EXPECT_EQ(readFile(plugins / "nice" / "init.js"), "start();");
    EXPECT_EQ(readFile(plugins / "nice" / "pages" / "view.html"), "<p>hi</p>");
    // The entry's time, as local time.
    std::tm expected {};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 stand for December 2026.
    expected.tm_year = 126;
    expected.tm_mon = 11;
    expected.tm_mday = 14;
    expected.tm_hour = 12;
    expected.tm_min = 30;
    expected.tm_sec = 4; // DOS times count in two seconds
    // A negative value lets mktime work out whether daylight saving applies, so the check holds in
    // any time zone.
    expected.tm_isdst = -1;
    struct stat written { };
    ASSERT_EQ(::stat((plugins / "nice" / "init.js").c_str(), &written), 0);
    const auto seconds = written.st_mtime;
    EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(std::mktime(&expected)), 2.0);
}

// The package itself is in order here; what is wrong is already on the disk. That is why the first
// install ends as Failed, after the tester agreed, while the second is Refused for its own entry
// name.
TEST(ToolPackage, ALinkAlreadyInThePluginsFolderIsNotFollowed)
{
    TempDir dir;
    const std::filesystem::path plugins = dir.path() / "plugins";
    const std::filesystem::path outside = dir.path() / "outside";
    std::filesystem::create_directories(plugins);
    std::filesystem::create_directories(outside);
    // Writing nice/init.js through this link would create outside/init.js.
    std::filesystem::create_directory_symlink(outside, plugins / "nice");
    // The target does not exist, so following the link would create outside/file.js.
    std::filesystem::create_symlink(outside / "file.js", plugins / "top.js");
    const std::filesystem::path file = dir.path() / "nice.opz";
    writeZip(file, { { "nice/init.js", "x" } });
    EXPECT_EQ(PluginInstaller::install(file, plugins, [](const std::wstring&) { return true; }).outcome,
        InstallOutcome::Failed);
    // A file at the top of the plug-ins folder belongs to no plug-in: refused before any writing.
    writeZip(file, { { "top.js", "x" } });
    EXPECT_EQ(PluginInstaller::install(file, plugins, [](const std::wstring&) { return true; }).outcome,
        InstallOutcome::Refused);
    // One check covers both links, as either one being followed would leave a file here.
    EXPECT_TRUE(std::filesystem::is_empty(outside));
}

// The constructor already reads the package's table, so a file without one throws there. The
// installer turns that exception into a Failed result with its general message instead of letting
// it through.
TEST(ToolPackage, AFileThatIsNoZipFailsWithTheMessage)
{
    TempDir dir;
    const std::filesystem::path file = dir.path() / "broken.opz";
    std::ofstream(file) << "not a zip";
    EXPECT_THROW(ToolPackage package(file), GenericException);
    const InstallResult result
        = PluginInstaller::install(file, dir.path() / "plugins", [](const std::wstring&) { return true; });
    EXPECT_EQ(result.outcome, InstallOutcome::Failed);
    EXPECT_EQ(result.message, std::wstring(PluginInstaller::FAILED));
}

TEST(ToolPackage, NamesAreShownEscapedOnOneLine)
{
    // Line breaks and tabs get their short escapes, other ASCII controls two hex digits, and
    // invisible or direction-changing characters their code point in braces. Bytes that are not
    // valid UTF-8 are escaped one at a time, so "\xff\xc3(" keeps its bracket. Ordinary letters
    // such as é stay readable.
    const std::vector<std::pair<std::string, std::wstring>> cases {
        { "mine/init.js", L"mine/init.js" }, { "mine/a\nother/init.js", L"mine/a\\nother/init.js" },
        { "mine/a\r\n\tb", L"mine/a\\r\\n\\tb" }, { "mine/\x1b[2Jx\x7f", L"mine/\\x1b[2Jx\\x7f" },
        { "mine/\xe2\x80\xae"
          "sj.txt",
            L"mine/\\u{202e}sj.txt" }, // right-to-left override
        { "mine/\xc2\x85x", L"mine/\\u{0085}x" }, // next line, a C1 control
        { "mine/\xe2\x80\xa8x", L"mine/\\u{2028}x" }, // line separator
        { "mine/caf\xc3\xa9/\xe6\x97\xa5.js", L"mine/caf\u00e9/\u65e5.js" },
        { "mine/\xff\xc3(\xed\xa0\x80", L"mine/\\xff\\xc3(\\xed\\xa0\\x80" }, // no UTF-8, a surrogate
        { "mine/\xc0\xaf", L"mine/\\xc0\\xaf" }, // an overlong "/"
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(ToolPackage::printableName(name), shown) << name;
    EXPECT_EQ(ToolPackage::shownSize(268435456), L"268,435,456 bytes");
    EXPECT_EQ(ToolPackage::shownSize(1), L"1 byte");
}

// Each case breaks one rule that can be judged from the package's table alone. The install must
// then end as Refused without asking, say which rule was broken, and leave the disk as it was;
// extractAll must throw for the same file.
TEST(ToolPackage, HostilePackagesAreRefusedWholeBeforeTheQuestion)
{
    TempDir dir;
    const std::filesystem::path plugins = dir.path() / "home" / "plugins";
    // Another plug-in has to be installed already, since the first case is refused for writing
    // into it.
    std::filesystem::create_directories(plugins / "other");
    test::writeFileBytes(plugins / "other" / "init.js", "// the other plug-in");

    // 25 proper entries come before the foreign one, so a check or message that stopped after the
    // first few would miss it.
    std::vector<ZipEntry> ownThenOther;
    for (int i = 0; i < 25; ++i)
        ownThenOther.push_back({ "mine/page" + std::to_string(i) + ".html", "<p/>" });
    ownThenOther.push_back({ "other/init.js", "// replaced" });
    std::vector<ZipEntry> tooMany;
    // The <= makes 10,001 entries, one more than allowed.
    for (std::size_t i = 0; i <= MAX_PACKAGE_ENTRIES; ++i)
        tooMany.push_back({ "mine/" + std::to_string(i), "" });

    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        // Set only for cases whose table has to declare sizes of its own; it chooses between
        // writeRawZip and writeZip below.
        std::optional<RawEntry> raw;
        std::wstring reason; // what the refusal says
        std::wstring intro; // how the message begins
    };
    // The two openings tell the kinds of refusal apart: entries in the wrong place, and packages
    // over a limit.
    const std::wstring outside = L"The plugin package hostile.opz was not installed: these entries would be written "
                                 L"outside its folder";
    const std::wstring tooLarge
        = L"The plugin package hostile.opz was not installed: it is larger than a plugin package may be";
    // The ratio case really packs its 4 MiB of zeros, far beyond 200 to 1. The total case declares
    // 290 << 20 = 304,087,040 bytes for 3 << 19 = 1,572,864 packed ones, about 193 to 1, so it
    // passes the ratio rule and only the total can refuse it. The CRC of 0 plays no part, as
    // nothing is unpacked.
    const std::vector<Case> cases {
        { "another plug-in's init.js as the 26th entry", ownThenOther, {},
            L"other/init.js: the entry would be written into the installed plugin \"other\"", outside },
        { "a second top folder", { { "mine/init.js", "" }, { "yours/init.js", "" } }, {},
            L"yours/init.js: the entry lies outside the plugin's folder \"mine\"", outside },
        { "a file beside the plug-ins", { { "mine/init.js", "" }, { "top.js", "" } }, {},
            L"top.js: the entry lies outside the plugin's folder \"mine\"", outside },
        { "a ratio bomb", { { "mine/init.js", "" } },
            RawEntry { "mine/zeros", deflated(std::string(4 << 20, '\0')), 4 << 20, 0 },
            L"mine/zeros: the entry unpacks to 4,194,304 bytes from", tooLarge },
        // An entry packed 193 to 1 that unpacks past the bound (declared, not packed here).
        { "a total bomb", { { "mine/init.js", "" } }, RawEntry { "mine/b", randomBytes(3 << 19), 290ULL << 20, 0 },
            L"the package unpacks to 304,087,040 bytes, more than 268,435,456 bytes", tooLarge },
        { "too many entries", tooMany, {}, L"the package holds more than 10000 entries", tooLarge },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is fixed because the expected openings quote it.
        const std::filesystem::path file = dir.path() / "hostile.opz";
        std::filesystem::remove(file);
        if (c.raw)
            writeRawZip(file, c.entries, *c.raw);
        else
            writeZip(file, c.entries);
        bool asked = false;
        const InstallResult result = PluginInstaller::install(file, plugins, [&](const std::wstring&) {
            asked = true;
            return true;
        });
        EXPECT_EQ(result.outcome, InstallOutcome::Refused);
        EXPECT_FALSE(asked);
        EXPECT_NE(result.message.find(c.reason), std::wstring::npos) << toUtf8(result.message);
        EXPECT_TRUE(result.message.starts_with(c.intro)) << toUtf8(result.message);
        ToolPackage package(file);
        EXPECT_THROW(package.extractAll(plugins), GenericException);
        // No staging folder left beside the plug-ins folder, nothing written in it.
        EXPECT_EQ(packageFilesBelow(plugins.parent_path()),
            (std::vector<std::string> { "plugins", "plugins/other", "plugins/other/init.js" }));
        EXPECT_EQ(readFile(plugins / "other" / "init.js"), "// the other plug-in");
    }
}

// The bounds hold for what the package unpacks to, not only for what its table declares.
TEST(ToolPackage, TheLimitsAreNamedAndEnforcedOnTheTable)
{
    TempDir dir;
    const std::filesystem::path file = dir.path() / "small.opz";
    // 600 + 600 gives the 1200 bytes that the checks below count on.
    writeZip(file, { { "mine/a.js", std::string(600, 'a') }, { "mine/b.js", std::string(600, 'b') } });
    EXPECT_TRUE(ToolPackage(file).refusals().empty());
    EXPECT_EQ(ToolPackage(file).totalSize(), 1200U);
    // The braces hold the entry, byte and ratio limits in that order. Each check tightens one of
    // them and leaves the others at their defaults, so the message can only come from that one: 2
    // entries against 1 here, 1,200 bytes against 1,000 next.
    EXPECT_EQ(ToolPackage(file, { 1, MAX_PACKAGE_BYTES, MAX_ENTRY_RATIO }).packageRefusal(),
        L"the package holds more than 1 entries");
    EXPECT_EQ(ToolPackage(file, { MAX_PACKAGE_ENTRIES, 1000, MAX_ENTRY_RATIO }).packageRefusal(),
        L"the package unpacks to 1,200 bytes, more than 1,000 bytes");
    // Pins the defaults, so changing a limit has to be done here too. 256 << 20 is the 268,435,456
    // that other tests expect in messages.
    EXPECT_EQ(MAX_PACKAGE_ENTRIES, 10000U);
    EXPECT_EQ(MAX_PACKAGE_BYTES, 256ULL << 20);
    EXPECT_EQ(MAX_ENTRY_RATIO, 200U);
}

// The question is the tester's only view of the package, so it must list all entries, and no entry
// name may add a line of its own. The totals follow from the entries: 1 folder, 30 pages and 2 odd
// names make 33, and 30 * 10 + 4 + 5 makes 309 bytes.
TEST(ToolPackage, TheQuestionListsEveryEntryEscapedWithTheTotalSize)
{
    TempDir dir;
    const std::filesystem::path plugins = dir.path() / "plugins";
    const std::filesystem::path file = dir.path() / "long.opz";
    std::vector<ZipEntry> entries { { "mine/", "" } };
    for (int i = 0; i < 30; ++i)
        entries.push_back({ "mine/page" + std::to_string(i) + ".html", "0123456789" });
    // A name that would forge a line of its own, and one that would end the list early.
    entries.push_back({ "mine/x\r\n   mine/harmless.js", "1234" });
    entries.push_back({ "mine/y\n\r\nThe plugin was installed successfully!", "12345" });

    std::wstring question;
    writeZip(file, entries);
    // Declining keeps the disk untouched while the text is examined; the same package is installed
    // further down.
    ASSERT_EQ(PluginInstaller::install(file, plugins,
                  [&](const std::wstring& text) {
                      question = text;
                      return false;
                  })
                  .outcome,
        InstallOutcome::Declined);
    EXPECT_TRUE(question.starts_with(L"Install the plugin package long.opz into ")) << toUtf8(question);
    EXPECT_NE(question.find(L"It installs the plugin \"mine\"."), std::wstring::npos);
    EXPECT_NE(question.find(L"It holds 33 entries, 309 bytes unpacked:\r\n"), std::wstring::npos) << toUtf8(question);
    for (int i = 0; i < 30; ++i)
        EXPECT_NE(question.find(L"   mine/page" + std::to_wstring(i) + L".html  (10 bytes)\r\n"), std::wstring::npos)
            << i;
    EXPECT_NE(question.find(L"   mine/x\\r\\n   mine/harmless.js  (4 bytes)\r\n"), std::wstring::npos);
    EXPECT_NE(
        question.find(L"   mine/y\\n\\r\\nThe plugin was installed successfully!  (5 bytes)\r\n"), std::wstring::npos);
    // Every line break of the question is the question's own.
    for (std::size_t at = question.find(L'\n'); at != std::wstring::npos; at = question.find(L'\n', at + 1))
        EXPECT_EQ(question[at - 1], L'\r') << at;
    // 33 lines for the entries and 5 for the text around them. An unescaped break in a name would
    // raise the count.
    EXPECT_EQ(std::count(question.begin(), question.end(), L'\n'), 5 + 33);
    EXPECT_FALSE(std::filesystem::exists(plugins));

    ASSERT_EQ(PluginInstaller::install(file, plugins, [](const std::wstring&) { return true; }).outcome,
        InstallOutcome::Installed);
    // Escaping is for display only: on disk the name keeps its real line break. The slash inside
    // it still separates, so "x\r\n   mine" becomes a folder and harmless.js a file in it.
    EXPECT_EQ(readFile(plugins / "mine" / "x\r\n   mine" / "harmless.js"), "1234");
    // The package, the plug-ins folder, the plug-in's folder, 30 pages, the odd folder, its file and the
    // odd file: no staging folder left.
    EXPECT_EQ(packageFilesBelow(dir.path()).size(), 36U);
}

// These packages pass every check of the table and break only when the raw entry is unpacked. The
// result is therefore Failed and not Refused, the question is asked, and the folders must
// afterwards look just as they did before, for a first install and for an update.
TEST(ToolPackage, AnInstallThatFailsMidwayLeavesNothingBehind)
{
    const std::string big(4 << 20, '\0');
    struct Case {
        const char* name;
        RawEntry raw;
        std::wstring error; // what unpacking it throws
    };
    // The sizes are chosen to stay within the limits: 100 bytes declared for packed data that is
    // longer than that, 5 for "hello", and 1000 for 300 packed bytes, a little over 3 to 1.
    const std::vector<Case> cases {
        // Its table says 100 bytes; it inflates to 4 MiB: no more than the 100 are read, and they fail
        // the CRC.
        { "an entry larger than its table says", { "mine/zz.js", deflated(big), 100, 0 },
            L"The entry mine/zz.js of the package cannot be read" },
        { "an entry with a wrong CRC", { "mine/zz.js", deflated("hello"), 5, 12345 },
            L"The entry mine/zz.js of the package cannot be read" },
        { "an entry that is no deflate data", { "mine/zz.js", randomBytes(300), 1000, 0 },
            L"The entry mine/zz.js of the package cannot be read" },
    };
    for (const Case& c : cases) {
        // A first install must not leave the folders it created, and an update must not lose the
        // old files.
        for (const bool update : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (update ? ", updating" : ""));
            TempDir dir;
            const std::filesystem::path plugins = dir.path() / "data" / "plugins";
            if (update) {
                std::filesystem::create_directories(plugins / "mine");
                test::writeFileBytes(plugins / "mine" / "init.js", "// old");
            }
            // Taken before the package is written, which is why broken.opz is erased from the
            // later lists before they are compared.
            const std::vector<std::string> before = packageFilesBelow(dir.path());
            const std::filesystem::path file = dir.path() / "broken.opz";
            // The good entries carry a new init.js, so an update that wrote in place would be
            // caught with "// new" in the old file.
            writeRawZip(
                file, { { "mine/", "" }, { "mine/init.js", "// new" }, { "mine/sub/page.html", "<p/>" } }, c.raw);
            bool asked = false;
            const InstallResult result = PluginInstaller::install(file, plugins, [&](const std::wstring& question) {
                asked = true;
                // The sentence about replacing must appear for an update and must not appear for a
                // first install.
                EXPECT_EQ(question.find(L"It replaces the installed plugin \"mine\"") != std::wstring::npos, update);
                return true;
            });
            EXPECT_TRUE(asked);
            EXPECT_EQ(result.outcome, InstallOutcome::Failed);
            EXPECT_EQ(result.message, std::wstring(PluginInstaller::FAILED));
            std::vector<std::string> after = packageFilesBelow(dir.path());
            std::erase(after, "broken.opz");
            EXPECT_EQ(after, before);
            if (update) {
                EXPECT_EQ(readFile(plugins / "mine" / "init.js"), "// old");
            }
            // The installer reports only its general message, so the exact error is checked on a
            // direct call. ADD_FAILURE catches the case where nothing is thrown.
            try {
                ToolPackage(file).extractAll(plugins);
                ADD_FAILURE() << "unpacked";
            } catch (const GenericException& e) {
                EXPECT_EQ(e.getMessage(), c.error);
            }
            // The direct call has to tidy up by itself too, without help from the installer.
            after = packageFilesBelow(dir.path());
            std::erase(after, "broken.opz");
            EXPECT_EQ(after, before);
        }
    }
}

// An update merges into the installed folder: files of the same name are replaced, new ones added,
// and files the package does not name, such as saved notes, survive.
TEST(ToolPackage, UpdatingAPluginSaysSoAndKeepsItsOtherFiles)
{
    TempDir dir;
    const std::filesystem::path plugins = dir.path() / "plugins";
    std::filesystem::create_directories(plugins / "mine" / "saved");
    test::writeFileBytes(plugins / "mine" / "init.js", "// old");
    test::writeFileBytes(plugins / "mine" / "saved" / "notes.txt", "kept");
    std::filesystem::create_directories(plugins / "other");
    test::writeFileBytes(plugins / "other" / "init.js", "// the other plug-in");
    const std::filesystem::path file = dir.path() / "update.opz";
    writeZip(file, { { "mine/init.js", "// new" }, { "mine/page.html", "<p/>" } });

    std::wstring question;
    EXPECT_EQ(PluginInstaller::install(file, plugins,
                  [&](const std::wstring& text) {
                      question = text;
                      return true;
                  })
                  .outcome,
        InstallOutcome::Installed);
    EXPECT_NE(question.find(L"It replaces the installed plugin \"mine\": its files of the same names are overwritten."),
        std::wstring::npos)
        << toUtf8(question);
    EXPECT_EQ(readFile(plugins / "mine" / "init.js"), "// new");
    EXPECT_EQ(readFile(plugins / "mine" / "page.html"), "<p/>");
    EXPECT_EQ(readFile(plugins / "mine" / "saved" / "notes.txt"), "kept");
    EXPECT_EQ(readFile(plugins / "other" / "init.js"), "// the other plug-in");
    // Listing from the temporary folder, not from plugins, would also reveal a staging folder left
    // beside it.
    EXPECT_EQ(packageFilesBelow(dir.path()),
        (std::vector<std::string> { "plugins", "plugins/mine", "plugins/mine/init.js", "plugins/mine/page.html",
            "plugins/mine/saved", "plugins/mine/saved/notes.txt", "plugins/other", "plugins/other/init.js",
            "update.opz" }));
}

// A start after an install was killed: the staging folder it left goes, and an installed plug-in
// that had stepped aside for its update (killed between the two renames) is put back; the
// staging folder of an install that still runs, and another user's, stay.
TEST(ToolPackage, AStartCleansUpAfterAnInstallThatWasKilled)
{
    // Describes the disk as a killed or running install leaves it, and what must be there after
    // recovery. restored holds in every case: either the old plug-in never moved, or it has to be
    // brought back from the staging folder.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> staged; // files in the staging folder
        bool installed; // plugins/mine is still in place
        bool running; // the install's process still holds the folder
        bool otherUser;
        bool restored; // plugins/mine holds the old init.js afterwards
        bool removed; // the staging folder is gone
    };
    // In both cases killed between the renames, plugins/mine is absent and the staging folder
    // holds new and old files side by side. The old ones must win, although the new ones look
    // complete. The two cases differ only in where the old folder was kept.
    const std::vector<Case> cases {
        { "killed while unpacking", { { "mine/init.js", "// half" } }, true, false, false, true, true },
        { "killed between the renames", { { "mine/init.js", "// new" }, { ".previous/mine/init.js", "// old" } }, false,
            false, false, true, true },
        { "killed between the renames by an earlier version",
            { { "mine/init.js", "// new" }, { ".installed/init.js", "// old" } }, false, false, false, true, true },
        { "still running", { { "mine/init.js", "// half" } }, true, true, false, true, false },
        { "another user's", { { "mine/init.js", "// half" } }, true, false, true, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherUser && ::geteuid() != 0)
            continue; // only root can give a folder to another user
        TempDir dir;
        const std::filesystem::path plugins = dir.path() / "data" / "plugins";
        std::filesystem::create_directories(plugins / "other");
        test::writeFileBytes(plugins / "other" / "init.js", "// the other plug-in");
        if (c.installed) {
            std::filesystem::create_directories(plugins / "mine");
            test::writeFileBytes(plugins / "mine" / "init.js", "// old");
        }
        // Staging folders lie beside the plug-ins folder, not in it, and recovery has to find this
        // one from the path of plugins alone.
        const std::filesystem::path staging = dir.path() / "data" / ".plugins-install-Ab3dE6";
        for (const auto& [name, text] : c.staged) {
            std::filesystem::create_directories((staging / name).parent_path());
            test::writeFileBytes(staging / name, text);
        }
        if (c.otherUser) {
            // Only the folder itself changes hands; its files still belong to the user running the
            // test.
            ASSERT_EQ(::chown(staging.c_str(), 65534, 65534), 0);
        }
        // Has to stay open until recovery has run, since closing the descriptor would drop the
        // lock taken below.
        const UniqueFd held(c.running ? ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
        if (c.running) {
            // A flock lock belongs to the open file description, not to the process. Recovery
            // opening the folder anew is therefore blocked by it even though both run in this one
            // test process.
            ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
        }

        ToolPackage::recoverInterruptedInstalls(plugins);

        EXPECT_EQ(std::filesystem::exists(staging), !c.removed);
        if (c.restored) {
            EXPECT_EQ(readFile(plugins / "mine" / "init.js"), "// old");
        }
        // Checked in every case, because recovery must leave plug-ins alone that no staging folder
        // concerns.
        EXPECT_EQ(readFile(plugins / "other" / "init.js"), "// the other plug-in");
    }
}
