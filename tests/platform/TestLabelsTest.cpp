// The check of each test's CTest labels against the labels its sources declare.
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ostrel::test;

// Puts each row through testLabelMismatch, which answers with an empty string when the labels
// agree and with a description when they do not.
TEST(TestLabelCheck, LabelsFromCTestMatchTheDeclarations)
{
    // A name is either a whole suite or, with a dot, a single test. MainFrame appears only in the
    // dotted form, so its other tests count as declared without a label. The serial_browser
    // declaration is met by the CTest label browser.
    const std::vector<TestLabelDeclaration> declared { { "PageDomTools", "browser" },
        { "ProgramViewAccess", "serial_browser" }, { "RunnerProgram", "e2e" },
        { "MainFrame.WindowStaysResponsive", "browser" }, { "WorkerPool", "threads" },
        { "BrowserOperations", "browser" } };
    struct Case {
        const char* what;
        const char* suite;
        const char* test;
        // No value means the test runs outside CTest and nothing is compared; an empty string
        // means CTest gave it no label. For PageDomTools in the main tree the first matches and
        // the second does not.
        std::optional<std::string> given;
        // The tree decides which declarations count: threads is expected only in the
        // ThreadSanitizer tree, and browser is not expected there.
        LabelledTree tree;
        bool matches;
    };
    // Names must match whole, so MainFrameWindow gets nothing from MainFrame, yet
    // Engines/BrowserOperations still finds BrowserOperations behind its instantiation prefix. An
    // extra label is a mismatch too, as in e2e;browser against e2e.
    const Case cases[] = {
        { "declared browser, CTest browser", "PageDomTools", "ShowsTheTree", "browser", LabelledTree::Main, true },
        { "declared browser, no label", "PageDomTools", "ShowsTheTree", "", LabelledTree::Main, false },
        { "declared none, CTest browser", "MainFrameTree", "Opens", "browser", LabelledTree::Main, false },
        { "declared none, no label", "MainFrameTree", "Opens", "", LabelledTree::Main, true },
        { "declared e2e, CTest e2e", "RunnerProgram", "Plays", "e2e", LabelledTree::Main, true },
        { "declared e2e, CTest e2e and browser", "RunnerProgram", "Plays", "e2e;browser", LabelledTree::Main, false },
        { "declared e2e, CTest browser", "RunnerProgram", "Plays", "browser", LabelledTree::Main, false },
        { "serial browser, CTest browser", "ProgramViewAccess", "Hidden", "browser", LabelledTree::Main, true },
        { "declared test, CTest browser", "MainFrame", "WindowStaysResponsive", "browser", LabelledTree::Main, true },
        { "declared test, no label", "MainFrame", "WindowStaysResponsive", "", LabelledTree::Main, false },
        { "other test of its suite, no label", "MainFrame", "ClosesCleanly", "", LabelledTree::Main, true },
        { "other test of its suite, CTest browser", "MainFrame", "ClosesCleanly", "browser", LabelledTree::Main,
            false },
        { "a suite named like it, CTest browser", "MainFrameWindow", "WindowStaysResponsive", "browser",
            LabelledTree::Main, false },
        { "instantiated suite, CTest browser", "Engines/BrowserOperations", "Reads/View", "browser", LabelledTree::Main,
            true },
        { "instantiated suite, no label", "Engines/BrowserOperations", "Reads/View", "", LabelledTree::Main, false },
        { "threads outside its tree, no label", "WorkerPool", "Starts", "", LabelledTree::Main, true },
        { "threads outside its tree, CTest threads", "WorkerPool", "Starts", "threads", LabelledTree::Main, false },
        { "threads in its tree", "WorkerPool", "Starts", "threads", LabelledTree::ThreadSanitizer, true },
        { "threads in its tree, no label", "WorkerPool", "Starts", "", LabelledTree::ThreadSanitizer, false },
        { "browser in the threads tree, no label", "PageDomTools", "ShowsTheTree", "", LabelledTree::ThreadSanitizer,
            true },
        { "outside CTest", "PageDomTools", "ShowsTheTree", std::nullopt, LabelledTree::Main, true },
        { "outside CTest, declared none", "MainFrameTree", "Opens", std::nullopt, LabelledTree::Main, true },
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        // The view points into the string held by the table row, which outlives the call. The
        // absent value is carried over as absent, not turned into an empty label.
        const auto given = one.given ? std::optional<std::string_view>(*one.given) : std::nullopt;
        const auto mismatch = testLabelMismatch(declared, one.suite, one.test, given, one.tree);
        EXPECT_EQ(mismatch.empty(), one.matches) << mismatch;
    }
}

TEST(TestLabelCheck, TheMismatchNamesTheTestAndBothLabels)
{
    // The given label browser differs from the declared e2e, so the message has to show both, in
    // quotes, beside the full test name.
    const auto mismatch
        = testLabelMismatch({ { "RunnerProgram", "e2e" } }, "RunnerProgram", "Plays", "browser", LabelledTree::Main);
    EXPECT_NE(mismatch.find("RunnerProgram.Plays"), std::string::npos) << mismatch;
    EXPECT_NE(mismatch.find("\"browser\""), std::string::npos) << mismatch;
    EXPECT_NE(mismatch.find("\"e2e\""), std::string::npos) << mismatch;
}
