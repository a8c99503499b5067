/*
 * Feeds argument lists to OstrelCommandLine::parse and checks the fields it fills. Each row gets a
 * fresh object, because parsing leaves its results in members. Errors go to a stream passed in at
 * construction, which lets the tests compare the exact text. The main table covers switches,
 * options that take the next argument as their value, and the choice of the file to open; the
 * second covers play item ids.
 */
#include "core/model/OstrelCommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace ostrel;
using Shell = OstrelCommandLine::ShellCommand;

TEST(OstrelCommandLine, ParsesTheOptionsTable)
{
    struct Case {
        const char* why;
        std::vector<std::wstring> args;
        // Looks only at the fields its row is about; the loop below checks for all rows that no
        // error was written.
        std::function<void(const OstrelCommandLine&)> check;
    };
    const Case cases[] = {
        { "report path is not the file to open", { L"/play", L"/saveReport", L"r.html", L"s.ox" },
            [](const OstrelCommandLine& c) {
                EXPECT_TRUE(c.play);
                EXPECT_FALSE(c.playAll);
                EXPECT_TRUE(c.saveReport);
                // The argument after /saveReport is consumed as its value, so r.html does not
                // become the file to open and s.ox does.
                EXPECT_EQ(c.reportFile, L"r.html");
                EXPECT_EQ(c.fileName, L"s.ox");
                // A file name selects FileOpen; rows without one expect FileNew.
                EXPECT_EQ(c.shellCommand, Shell::FileOpen);
                EXPECT_TRUE(c.pendingOption.empty());
            } },
        { "scheduled run", { L"/playAll", L"/nosplash", L"/autoExit", L"/home/u/s.ox" },
            [](const OstrelCommandLine& c) {
                EXPECT_TRUE(c.play && c.playAll && c.noSplash && c.autoExit);
                EXPECT_EQ(c.fileName, L"/home/u/s.ox");
            } },
        { "later definitions win; no value is empty",
            { L"/D", L"user=alice", L"-D", L"user=bob", L"/d", L"flag", L"/d", L"x=1=2" },
            [](const OstrelCommandLine& c) {
                // The split is at the first equals sign, so "x=1=2" stores "1=2" under x. A
                // definition without one stores an empty value, and the second user replaces alice
                // with bob.
                EXPECT_EQ(c.variables,
                    (std::map<std::wstring, std::wstring> { { L"user", L"bob" }, { L"flag", L"" }, { L"x", L"1=2" } }));
                EXPECT_TRUE(c.fileName.empty());
            } },
        { "names are case sensitive", { L"/PLAY", L"/Quiet", L"/INSTALLDIR=x" },
            [](const OstrelCommandLine& c) {
                EXPECT_FALSE(c.play || c.quiet);
                EXPECT_TRUE(c.installDir.empty());
            } },
        { "a doubled prefix stays in the name", { L"--play" },
            [](const OstrelCommandLine& c) { EXPECT_FALSE(c.play); } },
        { "bare option works and is the file", { L"play" },
            [](const OstrelCommandLine& c) {
                // A word without a switch character sets the option and is still taken as the file
                // name.
                EXPECT_TRUE(c.play);
                EXPECT_EQ(c.fileName, L"play");
            } },
        { "D needs the switch", { L"D", L"x=1" },
            [](const OstrelCommandLine& c) {
                EXPECT_TRUE(c.variables.empty());
                // Here D defines nothing, and the plain argument x=1 after it does not replace the
                // first file name.
                EXPECT_EQ(c.fileName, L"D");
            } },
        { "install folder, register, quiet, summary",
            { L"/installdir=/opt/ostrel", L"/register", L"/quiet", L"/saveSummary", L"sum.csv" },
            [](const OstrelCommandLine& c) {
                EXPECT_EQ(c.installDir, L"/opt/ostrel");
                EXPECT_TRUE(c.registerFlag && c.quiet && c.saveSummary);
                EXPECT_EQ(c.summaryFile, L"sum.csv");
                EXPECT_TRUE(c.fileName.empty());
                EXPECT_EQ(c.shellCommand, Shell::FileNew);
            } },
        { "the file before a trailing option value is still opened", { L"s.ox", L"/saveReport", L"r.html" },
            [](const OstrelCommandLine& c) {
                // The last argument belongs to /saveReport, so the file must be remembered from
                // earlier in the list.
                EXPECT_EQ(c.fileName, L"s.ox");
                EXPECT_EQ(c.shellCommand, Shell::FileOpen);
            } },
        { "play item id", { L"/playItem", L"  12x" }, [](const OstrelCommandLine& c) { EXPECT_EQ(c.playItemId, 12); } },
        { "absolute paths are no switches", { L"/home/u/s.ox", L"/installdir=/opt/o", L"/saveReport", L"/tmp/r.html" },
            [](const OstrelCommandLine& c) {
                // A leading slash also marks a switch, so a path such as /home/u/s.ox must be told
                // apart from one. The report path keeps its slash for the same reason.
                EXPECT_EQ(c.fileName, L"/home/u/s.ox");
                EXPECT_EQ(c.installDir, L"/opt/o");
                EXPECT_EQ(c.reportFile, L"/tmp/r.html");
            } },
        { "automation switches", { L"/Automation" },
            [](const OstrelCommandLine& c) {
                EXPECT_TRUE(c.runAutomated);
                EXPECT_FALSE(c.showSplash);
            } },
        { "unregister is an option of its own", { L"-unregister" },
            [](const OstrelCommandLine& c) {
                // The name contains "register", so a match on part of it would set the wrong flag.
                EXPECT_TRUE(c.unregisterFlag);
                EXPECT_FALSE(c.registerFlag);
                EXPECT_TRUE(c.fileName.empty());
                EXPECT_EQ(c.shellCommand, Shell::FileNew);
            } },
        { "an option waiting at the end stays pending", { L"/saveSummary" },
            [](const OstrelCommandLine& c) { EXPECT_EQ(c.pendingOption, L"saveSummary"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Declared before the command line, which holds a pointer to it, so the stream is
        // destroyed last.
        std::ostringstream errors;
        OstrelCommandLine commandLine(&errors);
        commandLine.parse(c.args);
        c.check(commandLine);
        EXPECT_EQ(errors.str(), "");
    }
}

TEST(OstrelCommandLine, ReportsPlayItemIdsThatAreNoNumber)
{
    struct Case {
        std::wstring value;
        int id;
        std::string message;
    };
    // Text without leading digits gives 0 and an error, while an empty value gives 0 silently.
    // 99999999999 exceeds the int range and is held at 2147483647 without an error. Trailing text
    // is accepted, as "  12x" giving 12 in the table above shows.
    const Case cases[] = {
        { L"abc", 0, "Unable to parse play item id fromabc\n" },
        { L"", 0, "" },
        { L"-7", 7, "" }, // a value is an argument like any other: its switch character goes
        { L"99999999999", 2147483647, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::ostringstream errors;
        OstrelCommandLine commandLine(&errors);
        // The file comes after the value to prove that exactly one argument is taken, even when it
        // is empty or cannot be parsed.
        commandLine.parse({ L"/playItem", c.value, L"s.ox" });
        EXPECT_EQ(commandLine.playItemId, c.id);
        EXPECT_EQ(errors.str(), c.message);
        EXPECT_EQ(commandLine.fileName, L"s.ox"); // the value is consumed, the file is not
    }
}
