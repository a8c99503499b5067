#pragma once
// The CTest label a test runs under, declared beside the test and checked against what it does.
// scripts/test.sh picks the tests of each step by label, so a test that drives a browser or starts
// the programs under the wrong label runs in a step not made for it, or in none.
//
// A suite declares its kind where it is defined, next to its first test (a browser test may be
// declared alone, its suite's other tests keeping theirs):
//   OSTREL_TEST_LABEL(PageDomTools, browser);
//   OSTREL_TEST_LABEL(MainFrame.WindowStaysResponsiveWhilePlayingAThousandItems, browser);
// browser         drives a real browser (headless Chromium or Qt WebEngine): CTest label "browser",
//                 a process per test, run again once when it fails;
// serial_browser  the same, run while no other test runs (it looks at every listener on loopback);
// e2e             starts the programs themselves (ostrel, ostrun): CTest label "e2e";
// threads         runs under ThreadSanitizer: CTest label "threads" in that tree (whose programs
//                 compile their sources from a list in tests/CMakeLists.txt); no label elsewhere.
// tests/CMakeLists.txt reads these lines from the sources it compiles and labels the tests by them.
//
// CTest hands every test its labels in OSTREL_TEST_LABELS. Each test program checks, as each test
// starts, that they are the ones its declarations give it (a stale CTest registration, or one made
// by hand, fails the test), and the helpers that start a browser or a program check that the test
// is labelled for it (a suite that does so without a declaration fails). Run outside CTest (the
// variable unset), nothing is checked.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::test {

inline constexpr const char* TEST_LABELS_VARIABLE = "OSTREL_TEST_LABELS";

// Whether `label` is one OSTREL_TEST_LABEL takes.
[[nodiscard]] constexpr bool isTestLabel(std::string_view label)
{
    return label == "browser" || label == "serial_browser" || label == "e2e" || label == "threads";
}

// One OSTREL_TEST_LABEL line: `name` is a suite ("Suite") or one test of it ("Suite.Test").
struct TestLabelDeclaration {
    std::string name;
    std::string label;
};

// Registers a declaration of the program (what OSTREL_TEST_LABEL expands to); always true.
bool declareTestLabel(const char* name, const char* label);

// The declarations of the program's sources.
[[nodiscard]] const std::vector<TestLabelDeclaration>& declaredTestLabels();

// Which labels the program's CTest registration gives: the ThreadSanitizer tree's programs give
// "threads" alone, the others "browser" and "e2e".
enum class LabelledTree { Main, ThreadSanitizer };

// Why the labels CTest gave the test (`given`, "a;b", as in OSTREL_TEST_LABELS; none outside
// CTest) are not those `declared` gives it in `tree`: empty when they are, or when not run by
// CTest. `suite` and `test` are gtest's names, with the prefix and parameter of an instantiated
// suite ("Engines/BrowserOperations", "Reads/View").
[[nodiscard]] std::string testLabelMismatch(const std::vector<TestLabelDeclaration>& declared, std::string_view suite,
    std::string_view test, std::optional<std::string_view> given, LabelledTree tree);

// Fails each test of the program whose labels from CTest are not those its declarations give.
void checkDeclaredTestLabels(LabelledTree tree);

// A headless Chromium or a Qt WebEngine page: the test's suite must be labelled "browser".
void expectBrowserLabel();

// The ostrel or ostrun program started as a process: the suite must be labelled "e2e", or
// "browser" (those run in the release tree as well).
void expectProgramLabel();

} // namespace ostrel::test

#define OSTREL_TEST_LABEL_JOIN_(a, b) a##b
#define OSTREL_TEST_LABEL_JOIN(a, b) OSTREL_TEST_LABEL_JOIN_(a, b)
// A declaration at namespace scope, ended by the caller's semicolon; CMake reads it as written, so
// it stays on one line: OSTREL_TEST_LABEL(Suite, label) or OSTREL_TEST_LABEL(Suite.Test, label).
#define OSTREL_TEST_LABEL(name, label)                                                                                 \
    static_assert(                                                                                                     \
        ::ostrel::test::isTestLabel(#label), "OSTREL_TEST_LABEL takes browser, serial_browser, e2e or threads");       \
    [[maybe_unused]] static const bool OSTREL_TEST_LABEL_JOIN(ostrelTestLabel, __COUNTER__)                            \
        = ::ostrel::test::declareTestLabel(#name, #label)
