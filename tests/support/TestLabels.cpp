/*
 * Collects the labels that test sources declare and compares them with those CTest hands over in
 * the environment. Declarations arrive before main through static initialisers; a listener then
 * checks each test as it starts, through testLabelMismatch. Separately, helpers that start a
 * browser or program call the expect functions, which look only at the labels given and not at the
 * declarations. With the variable unset, both checks pass.
 */
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace ostrel::test {

namespace {

// The labels of a list as OSTREL_TEST_LABELS holds them ("a;b").
std::set<std::string> labelsOf(std::string_view list)
{
    // A set makes order and repeats irrelevant: "b;a;;b" and "a;b" give the same labels.
    std::set<std::string> labels;
    std::istringstream items { std::string(list) };
    for (std::string label; std::getline(items, label, ';');)
        if (!label.empty())
            labels.insert(label);
    return labels;
}

// Whether the test's labels hold one of `wanted`; true when the variable is unset.
bool labelledAny(std::initializer_list<std::string> wanted)
{
    const char* value = std::getenv(TEST_LABELS_VARIABLE);
    if (value == nullptr)
        return true;
    const std::set<std::string> labels = labelsOf(value);
    return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& one) { return labels.count(one) > 0; });
}

std::vector<TestLabelDeclaration>& declarations()
{
    // Declarations run while namespace-scope statics of other sources are initialised, in no fixed
    // order between sources, so the list is built on first use instead of being a static of this
    // file.
    static std::vector<TestLabelDeclaration> all;
    return all;
}

// gtest's names without an instantiation's prefix ("Engines/BrowserOperations"), a typed suite's
// type number ("Suite/0") or a test's parameter ("Reads/View"): the names the sources write.
std::string_view declaredSuiteName(std::string_view suite)
{
    // The type number must go before the prefix: "Engines/Suite/0" becomes "Engines/Suite" and
    // then "Suite". Taking the prefix first would leave "0".
    if (const auto slash = suite.rfind('/'); slash != std::string_view::npos
        && std::all_of(
            suite.begin() + slash + 1, suite.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        suite = suite.substr(0, slash);
    if (const auto slash = suite.rfind('/'); slash != std::string_view::npos)
        suite = suite.substr(slash + 1);
    return suite;
}

std::string_view declaredTestName(std::string_view test) { return test.substr(0, test.find('/')); }

// The CTest label a declaration gives in `tree`, or none.
std::optional<std::string> ctestLabel(const std::string& label, LabelledTree tree)
{
    // In this tree a browser or e2e declaration asks for no label, and in the main tree a threads
    // declaration asks for none.
    if (tree == LabelledTree::ThreadSanitizer)
        return label == "threads" ? std::optional<std::string>(label) : std::nullopt;
    if (label == "browser" || label == "serial_browser")
        return std::string("browser");
    if (label == "e2e")
        return label;
    return std::nullopt;
}

std::string joined(const std::set<std::string>& labels)
{
    std::string text;
    for (const auto& label : labels)
        text += (text.empty() ? "" : ";") + label;
    return text;
}

// Reports a mislabelled test once, however many browsers or programs it starts.
void reportOnce(const std::string& what, const char* label)
{
    static std::set<std::string> reported;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string suite = test ? std::string(declaredSuiteName(test->test_suite_name())) : std::string();
    const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
    // The key joins test and complaint, so one test can still report both a missing browser label
    // and a missing program label.
    if (!reported.insert(name + "|" + what).second)
        return;
    // Both callers come here only after labelledAny found the variable set, so the getenv below
    // does not stream a null pointer.
    ADD_FAILURE() << "this test " << what << " but its suite is not labelled " << label << " (OSTREL_TEST_LABEL("
                  << suite << ", " << label << ") beside its first test; labels: \""
                  << std::getenv(TEST_LABELS_VARIABLE) << "\")";
}

// Checks each test as it starts, so that the failure is the test's own.
class DeclaredLabelCheck : public ::testing::EmptyTestEventListener {
public:
    explicit DeclaredLabelCheck(LabelledTree tree)
        : m_tree(tree)
    {
    }

    void OnTestStart(const ::testing::TestInfo& test) override
    {
        const char* given = std::getenv(TEST_LABELS_VARIABLE);
        const auto mismatch = testLabelMismatch(declaredTestLabels(), test.test_suite_name(), test.name(),
            given ? std::optional<std::string_view>(given) : std::nullopt, m_tree);
        if (!mismatch.empty())
            ADD_FAILURE() << mismatch;
    }

private:
    LabelledTree m_tree;
};

} // namespace

// The result exists so that the macro can initialise a static with it, which is what makes the
// call run before main.
bool declareTestLabel(const char* name, const char* label)
{
    declarations().push_back({ name, label });
    return true;
}

const std::vector<TestLabelDeclaration>& declaredTestLabels() { return declarations(); }

std::string testLabelMismatch(const std::vector<TestLabelDeclaration>& declared, std::string_view suite,
    std::string_view test, std::optional<std::string_view> given, LabelledTree tree)
{
    // Unset differs from set but empty: an empty list goes on and fails a test whose declarations
    // ask for a label.
    if (!given)
        return {};
    const std::string suiteName(declaredSuiteName(suite));
    const std::string testName = suiteName + "." + std::string(declaredTestName(test));
    std::set<std::string> wanted;
    // Declarations add up: a suite declared e2e with one test declared browser wants both labels
    // for that test and e2e alone for the others.
    for (const auto& declaration : declared)
        if (declaration.name == suiteName || declaration.name == testName)
            if (auto label = ctestLabel(declaration.label, tree))
                wanted.insert(*label);
    const std::set<std::string> labels = labelsOf(*given);
    // Equality catches a surplus label as well as a missing one.
    if (labels == wanted)
        return {};
    return "CTest runs " + testName + " with the labels \"" + joined(labels) + "\" where its declarations give \""
        + joined(wanted)
        + "\" (OSTREL_TEST_LABEL beside the suite's first test; tests/CMakeLists.txt reads them when cmake runs, "
          "so a build tree configured before a declaration changed needs cmake run again)";
}

// Call it before RUN_ALL_TESTS, as tests that started earlier are not checked.
void checkDeclaredTestLabels(LabelledTree tree)
{
    // gtest's listener list takes ownership.
    ::testing::UnitTest::GetInstance()->listeners().Append(std::make_unique<DeclaredLabelCheck>(tree).release());
}

void expectBrowserLabel()
{
    // Suites declared serial_browser pass too, since ctestLabel turns their label into "browser".
    if (!labelledAny({ "browser" }))
        reportOnce("drives a browser", "browser");
}

void expectProgramLabel()
{
    if (!labelledAny({ "e2e", "browser" }))
        reportOnce("starts the ostrel or ostrun program", "e2e");
}

} // namespace ostrel::test
