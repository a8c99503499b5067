#pragma once
// The CTest label a test runs under, checked against what the test does. CTest hands every test
// its labels in OSTREL_TEST_LABELS (tests/CMakeLists.txt); scripts/test.sh picks the tests of each
// step by label, so a test that drives a browser or starts the programs under the wrong label runs
// in a step not made for it, or in none. The helpers that start a browser or a program call these,
// and the test fails at once. Run outside CTest (the variable unset), nothing is checked.

namespace ostrel::test {

inline constexpr const char* TEST_LABELS_VARIABLE = "OSTREL_TEST_LABELS";

// A headless Chromium or a Qt WebEngine page: the test's suite must be labelled "browser".
void expectBrowserLabel();

// The ostrel or ostrun program started as a process: the suite must be labelled "e2e", or
// "browser" (those run in the release tree as well).
void expectProgramLabel();

} // namespace ostrel::test
