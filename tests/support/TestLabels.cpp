#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>

namespace ostrel::test {

namespace {

// Whether the labels ("a;b") hold one of `wanted`; true when the variable is unset.
bool labelledAny(std::initializer_list<std::string> wanted)
{
    const char* value = std::getenv(TEST_LABELS_VARIABLE);
    if (value == nullptr)
        return true;
    std::istringstream labels(value);
    for (std::string label; std::getline(labels, label, ';');)
        for (const auto& one : wanted)
            if (label == one)
                return true;
    return false;
}

// Reports a mislabelled test once, however many browsers or programs it starts.
void reportOnce(const std::string& what)
{
    static std::set<std::string> reported;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
    if (!reported.insert(name + "|" + what).second)
        return;
    ADD_FAILURE() << "this test " << what << " but its suite is not labelled "
                  << (what == "drives a browser" ? "browser" : "e2e (or browser)")
                  << " in tests/CMakeLists.txt (labels: \"" << std::getenv(TEST_LABELS_VARIABLE) << "\")";
}

} // namespace

void expectBrowserLabel()
{
    if (!labelledAny({ "browser" }))
        reportOnce("drives a browser");
}

void expectProgramLabel()
{
    if (!labelledAny({ "e2e", "browser" }))
        reportOnce("starts the ostrel or ostrun program");
}

} // namespace ostrel::test
