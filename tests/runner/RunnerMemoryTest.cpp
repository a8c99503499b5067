// What the ostrun program holds in memory while it runs.
#include "app/items/http/Request.h"
#include "app/items/save/SaveItem.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/Preferences.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "base/Text.h"
#include "platform/settings/Settings.h"
#include "runner/RunnerMain.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestTiming.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>

namespace ostrel::runner {
namespace {

OSTREL_TEST_LABEL(RunnerMemory, e2e);

// A run of requests on the raw engine needs neither pictures, hosted scripts nor PDF text: the
// runner maps Qt Gui, Qt Qml and poppler (with their libraries, over 10 MB resident) only when a
// script uses them. Linked into ostlib, they were mapped by every start before the first request.
// Nor does it map Qt Core (with glib and its other libraries, over 4 MB), which it loaded for its
// settings alone: they are read and written without Qt, and a first run still writes the user's
// file as the desktop program would.
// Nor libxml2 and libxslt (with liblzma and libgcrypt), which only reports and exports through
// stylesheets use, the ODBC driver manager, which only database data sources use, or xcb, which
// only the desktop's windows, keys and pictures use.
// The dynamic loader names each object it loads (LD_DEBUG=files); which ones is the same on every
// machine, where the resident figure is not (bench/loadtest.sh has it beside libcurl's; the next
// test holds it to a bound with a margin).
TEST(RunnerMemory, ARawRunMapsNoneOfTheLibrariesItsScriptDoesNotUse)
{
    test::HttpFixtureServer server(test::fixturesDir() / "servers" / "counting_site.py", {});
    test::TempDir home;
    COstrelDoc document;
    auto* step = static_cast<Step*>(document.getScript()->addItem(std::make_unique<Step>(&document, L"plain")));
    auto& request = static_cast<Request&>(*step->addItem(std::make_unique<Request>(&document)));
    request.setHost(L"${site}");
    request.setPath(L"/page");
    const std::string script = home.file("plain.ox").string();
    ASSERT_TRUE(document.file().onSaveDocument(fromUtf8(script)));

    const ProgramRun run = start(
        { "-e", "Raw", "-n", "1", "-i", "3", "-D", "site=127.0.0.1:" + std::to_string(server.port()), script }, {},
        { "HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + home.file("config").string(), "LD_DEBUG=files" });
    ASSERT_EQ(run.code, EXIT_OK) << run.out << run.err;
    ASSERT_NE(run.out.find("/page"), std::string::npos) << run.out;
    ASSERT_NE(run.err.find("file=libostlib.so"), std::string::npos) << "no loader lines: " << run.err;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("file=") == std::string::npos)
            continue;
        for (const char* unused :
            { "libQt6Core.", "libQt6Gui.", "libQt6Qml.", "libQt6Network.", "libglib-2.0.", "libpcre2-16.",
                "libdouble-conversion.", "libb2.", "libgomp.", "libpoppler", "libostrel_pdf.", "libostrel_screen.",
                "libostrel_scripthost.", "libxml2.", "libxslt.", "libexslt.", "libgcrypt.", "libostrel_xslt." }) {
            EXPECT_EQ(line.find(unused), std::string::npos) << line;
        }
    }
    // The preferences' first-run default, saved where and as the desktop program saves it.
    EXPECT_EQ(
        test::readFileBytes(home.file("config") / "Ostrel Software" / "Ostrel.ini"), "[Settings]\nUndo%20Levels=10\n");
}

// What a raw run keeps resident: the highest figure it reached, its one request waiting a moment for
// its answer.
TEST(RunnerMemory, ARawRunStaysResidentInLittleMoreThanLibcurlNeeds)
{
    test::HttpFixtureServer server(test::fixturesDir() / "servers" / "counting_site.py", {});
    test::TempDir home;
    COstrelDoc document;
    auto* step = static_cast<Step*>(document.getScript()->addItem(std::make_unique<Step>(&document, L"held")));
    auto& request = static_cast<Request&>(*step->addItem(std::make_unique<Request>(&document)));
    request.setHost(L"${site}");
    request.setPath(L"/held?ms=200");
    const std::string script = home.file("held.ox").string();
    ASSERT_TRUE(document.file().onSaveDocument(fromUtf8(script)));

    const ProgramRun run
        = start({ "-e", "Raw", "-i", "1", "-D", "site=127.0.0.1:" + std::to_string(server.port()), script }, {},
            { "HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + home.file("config").string() });
    ASSERT_EQ(run.code, EXIT_OK) << run.out << run.err;
    ASSERT_NE(run.out.find("/held"), std::string::npos) << run.out;
    const long highest = run.peakKilobytes;
    ASSERT_GT(highest, 0) << "the runner's peak was not read";
    std::cout << "highest resident set of a raw run of one session: " << highest << " KB\n";
#if defined(NDEBUG) && !defined(OSTREL_TEST_SLOW_BUILD)
    // The optimised build's run keeps little beside what libcurl needs: 19.1 to 19.5 MB where this
    // bound was set (libcurl alone: 10 MB), 24 MB when the libraries of the test above were mapped
    // by every start and the code a raw run runs lay spread over ostrun and libostlib, 21.6 MB with
    // the code spread alone. The margin takes run-to-run spread and another machine's libraries.
    constexpr long BOUND_KILOBYTES = 21 * 1024;
    EXPECT_LT(highest, BOUND_KILOBYTES) << "what a raw run keeps resident grew";
#endif
}

// A script that writes an HTML report loads the stylesheet libraries when it writes it, and the
// report is the one the desktop program writes.
TEST(RunnerMemory, AScriptWritingAReportLoadsTheStylesheetLibrariesForIt)
{
    test::HttpFixtureServer server(test::fixturesDir() / "servers" / "counting_site.py", {});
    test::TempDir home;
    COstrelDoc document;
    auto* step = static_cast<Step*>(document.getScript()->addItem(std::make_unique<Step>(&document, L"reported")));
    auto& request = static_cast<Request&>(*step->addItem(std::make_unique<Request>(&document)));
    request.setHost(L"${site}");
    request.setPath(L"/reported-page");
    auto& save = static_cast<SaveItem&>(*step->addItem(std::make_unique<SaveItem>(&document)));
    save.setWriterClass(L"ReportWriter");
    save.setFileName(home.file("report.html").wstring());
    const std::string script = home.file("reported.ox").string();
    ASSERT_TRUE(document.file().onSaveDocument(fromUtf8(script)));

    const ProgramRun run
        = start({ "-e", "Raw", "-i", "1", "-D", "site=127.0.0.1:" + std::to_string(server.port()), script }, {},
            { "HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + home.file("config").string(), "LD_DEBUG=files" });
    ASSERT_EQ(run.code, EXIT_OK) << run.out << run.err;
    const std::string report = test::readFileBytes(home.file("report.html"));
    EXPECT_NE(report.find("Detail Report"), std::string::npos) << report;
    EXPECT_NE(report.find("reported-page"), std::string::npos) << report;
    EXPECT_NE(run.err.find("/libostrel_xslt.so"), std::string::npos) << "the stylesheet module was not loaded";
}

} // namespace
} // namespace ostrel::runner
