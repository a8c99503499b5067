// The JMeter export end to end: the played-script export, transformed by the installed
// stylesheet, run by JMeter 2.13 against the loopback httpbin, which echoes what it received.
#include "core/report/XslUtils.h"

#include "base/Text.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestSupport.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

// POSIX leaves this declaration to the program. run() passes it to posix_spawn, so the child
// inherits this process's environment.
extern char** environ;

namespace ostrel {
namespace {

using test::TempDir;

// Bounds the whole JMeter process, its start-up included. run() kills the child once this has
// passed.
constexpr auto JMETER_DEADLINE = std::chrono::seconds(60);

// One element of JMeter's XML results, as readResults() fills it. The echo stays null when the
// element carries no response data, and is a discarded value when the body is not JSON.
struct Sample {
    std::string label;
    std::string thread;
    bool success = false;
    bool assertionFailed = false;
    nlohmann::json echo; // httpbin's view of the request
};

// Changes the text in place. The searched string must not be empty: an empty one matches at every
// position and the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement may contain what it replaces.
    // The test below relies on this when it puts a MaxThreads element after the Repetitions
    // element it searched for; starting again at the match would loop for ever.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Runs the program and waits for it, at most until the deadline; returns its exit status or -1.
int run(const std::vector<std::string>& arguments)
{
    // The pointers borrow the strings of the arguments, which outlive the spawn. The cast only
    // satisfies the C signature: posix_spawn does not write to the strings.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // posix_spawn finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = -1;
    // This variant does not search PATH, so the first argument must be the path of the program. A
    // failure is told by a non-zero return value.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + JMETER_DEADLINE;
    int status = 0;
    // With WNOHANG the call gives 0 while the child still runs and its pid once it has ended. An
    // error gives -1, which ends the loop as well.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        // The second waitpid blocks until the killed child is gone, so no zombie process stays
        // behind.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // polling a child, not synchronising threads
    }
    // A child ended by a signal has no exit status, so -1 covers it too. A normal exit gives 0 to
    // 255 and cannot be mistaken for it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Joins the text of the node and all its descendants, with entities resolved. libxml2 hands out an
// allocated copy, which is freed here once the string holds its bytes; a null result becomes an
// empty string.
std::string textOf(xmlNode* node)
{
    xmlChar* text = xmlNodeGetContent(node);
    std::string result = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return result;
}

// An absent attribute and an empty one both give an empty string. The value from libxml2 is a copy
// that the caller has to free.
std::string attributeOf(xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string result = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return result;
}

// Turns each element directly below the root into a sample, in file order. It throws when the file
// is not well-formed XML, with the first 200 bytes in the message.
std::vector<Sample> readResults(const std::filesystem::path& jtl)
{
    const std::string bytes = test::readFileBytes(jtl);
    // The length is passed along, so the parser does not depend on a terminating zero.
    // XML_PARSE_NONET keeps it from fetching anything over the network.
    xmlDoc* doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (!doc)
        throw std::runtime_error("the results are not XML: " + bytes.substr(0, 200));
    std::vector<Sample> samples;
    // The children of the root include the white space between the elements as text nodes, which
    // are skipped.
    for (xmlNode* node = xmlDocGetRootElement(doc)->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        Sample sample;
        sample.label = attributeOf(node, "lb");
        sample.thread = attributeOf(node, "tn");
        sample.success = attributeOf(node, "s") == "true";
        // Parsing with exceptions off lets a sample whose body is not JSON still be listed. An
        // assertion result's text is that of its child elements run together, so a "true" in one
        // of them marks it as failed.
        for (xmlNode* child = node->children; child; child = child->next) {
            const std::string name = child->name ? reinterpret_cast<const char*>(child->name) : "";
            if (name == "responseData")
                sample.echo = nlohmann::json::parse(textOf(child), nullptr, false);
            else if (name == "assertionResult")
                sample.assertionFailed = textOf(child).find("true") != std::string::npos;
        }
        samples.push_back(std::move(sample));
    }
    // The samples hold copies of the strings, so nothing points into the document any more.
    xmlFreeDoc(doc);
    return samples;
}

TEST(JMeterExport, PlanReplaysRequestsWithParametersHeadersAndThreadSettings)
{
    // The environment variable wins over the path compiled in. Without a JMeter at the chosen path
    // the test is skipped, not failed.
    const char* jmeterVariable = std::getenv("OSTREL_JMETER");
    const std::filesystem::path jmeter = jmeterVariable ? jmeterVariable : OSTREL_JMETER_PATH;
    if (jmeter.empty() || !std::filesystem::exists(jmeter))
        GTEST_SKIP() << "the JMeter wrapper (shared/tools/jmeter/jmeter beside the repository) is missing: '"
                     << jmeter.string() << "'";

    const auto& server = test::HttpFixtureServer::httpbin();
    std::string xml = test::readFileBytes(test::fixturesDir() / "export" / "played-script.xml");
    // The fixture was recorded against a host name and port 80. Both are rewritten to the loopback
    // server, whose port is known only at run time.
    replaceAll(xml, "<Host>httpbin.test</Host>", "<Host>127.0.0.1</Host>");
    replaceAll(xml, "<Port>80</Port>", "<Port>" + std::to_string(server.port()) + "</Port>");
    // The thread item's own elements end with its repetitions; give it two threads.
    replaceAll(xml, "<Repetitions>3</Repetitions>", "<Repetitions>3</Repetitions>\n<MaxThreads>2</MaxThreads>");

    const TempDir dir;
    const auto xsl = test::fixturesDir().parent_path().parent_path() / "resources" / "xsl" / "jmeter-2.3.xsl";
    XslUtils::TransformToFile(XslUtils::LoadXsl(xsl), xml, dir.file("plan.jmx"), xslt::WriteMode::Replace);
    // Runs JMeter without its window (-n), on the plan (-t), with results (-l) and log (-j) in the
    // temporary folder. The results must be XML and contain the response data, because
    // readResults() parses XML and takes each echo from the response body.
    const int status
        = run({ jmeter.string(), "-n", "-t", dir.file("plan.jmx").string(), "-l", dir.file("results.jtl").string(),
            "-j", dir.file("jmeter.log").string(), "-Jjmeter.save.saveservice.output_format=xml",
            "-Jjmeter.save.saveservice.response_data=true", "-Jjmeterengine.nongui.port=0" });
    // The results file is checked separately from the exit status, and the start of JMeter's log
    // is shown if it is absent.
    ASSERT_EQ(status, 0) << "JMeter failed; its log is in " << dir.file("jmeter.log");
    ASSERT_TRUE(std::filesystem::exists(dir.file("results.jtl")))
        << test::readFileBytes(dir.file("jmeter.log")).substr(0, 4000);

    // Samples of parallel threads may interleave in the file, so they are grouped by label instead
    // of being compared by position.
    std::map<std::string, std::vector<Sample>> byLabel;
    for (Sample& sample : readResults(dir.file("results.jtl")))
        byLabel[sample.label].push_back(std::move(sample));

    // A label that never ran gives an empty list here, which the size check then reports. The
    // reference stays valid while later lookups add labels, as a std::map does not move its
    // elements.
    const auto& search = byLabel["Search \"<img src=x onerror=alert(1)>\""];
    ASSERT_EQ(search.size(), 1u);
    EXPECT_TRUE(search[0].success);
    EXPECT_EQ(search[0].echo["method"], "GET");
    // These characters are special in XML, and "]]>" would end a CDATA section. They must survive
    // the stylesheet, the plan file and the URL encoding unchanged.
    EXPECT_EQ(search[0].echo["args"]["q"], "a&b <c> \"d\" ]]>");
    EXPECT_EQ(search[0].echo["args"]["lang"], "caf\u00e9");
    EXPECT_EQ(search[0].echo["args"]["note"], "${__time()}") << "recorded text must not call JMeter functions";
    EXPECT_EQ(search[0].echo["headers"]["X-Ostrel-Test"], "quote\" <x> &amp; caf\u00e9");
    EXPECT_EQ(search[0].echo["headers"]["User-Agent"], "Ostrel <test> & \"friends\"");

    const auto& login = byLabel["Login form </td></tr></table><script>x()</script>"];
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0].echo["method"], "POST");
    EXPECT_EQ(login[0].echo["form"]["user"], "alice & <bob> \u00e9") << "variables become JMeter variables";
    EXPECT_EQ(login[0].echo["form"]["pass"], "p&ss<word>\"");
    EXPECT_EQ(login[0].echo["headers"]["X-Requested-By"], "ostrel");
    // The assertion is expected to fail here: that shows the check reached the plan and was
    // evaluated.
    EXPECT_TRUE(login[0].assertionFailed) << "the content check after the request becomes its assertion";

    const auto& load = byLabel["Echo anything"];
    ASSERT_EQ(load.size(), 6u) << "two threads, three loops each";
    // Six samples alone could also be split one and five, so the count is taken for each thread
    // name: two names with three samples each.
    std::map<std::string, int> perThread;
    for (const Sample& sample : load) {
        ++perThread[sample.thread];
        EXPECT_EQ(sample.echo["args"]["n"], "1 & 2");
        EXPECT_EQ(sample.echo["args"]["who"], "alice & <bob> \u00e9");
        EXPECT_EQ(sample.echo["headers"]["X-Load"], "thread & \"loop\"");
    }
    EXPECT_EQ(perThread.size(), 2u);
    for (const auto& [thread, count] : perThread)
        EXPECT_EQ(count, 3) << thread;
}

// The texts of the nodes the XPath expression selects in the document, in document order.
std::vector<std::string> planNodeTexts(xmlDoc* doc, const std::string& expression)
{
    // The texts are copied out before the result is freed; the document stays the caller's. An
    // empty selection gives an empty list, which is what the cases expecting no node compare with.
    std::vector<std::string> texts;
    xmlXPathContext* context = xmlXPathNewContext(doc);
    xmlXPathObject* result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context);
    if (result && result->nodesetval)
        for (int i = 0; i < result->nodesetval->nodeNr; ++i)
            texts.push_back(textOf(result->nodesetval->nodeTab[i]));
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return texts;
}

// Checks the plan itself by XPath, without running JMeter, so this test needs no installation of
// it.
TEST(JMeterExport, ThreadItemsKeepTheirUsersAndDurationSettersBecomeExtractorsOnThePageTheyRead)
{
    const std::string xml = test::readFileBytes(test::fixturesDir() / "export" / "setters-and-thread-items.xml");
    const auto xsl = test::fixturesDir().parent_path().parent_path() / "resources" / "xsl" / "jmeter-2.3.xsl";
    const std::string plan = toUtf8(XslUtils::Transform(XslUtils::LoadXsl(xsl), fromUtf8(xml)));
    xmlDoc* doc = xmlReadMemory(plan.data(), static_cast<int>(plan.size()), nullptr, nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr) << plan;
    using Texts = std::vector<std::string>;
    const auto group = [](const std::string& name) { return "//ThreadGroup[@testname='" + name + "']"; };
    // A JMeter plan keeps the children of an element not inside it but in the hashTree that
    // follows it. The [1] takes the nearest one; without it the trees of later siblings would
    // match as well.
    const auto samplerTree = [](const std::string& name) {
        return "//HTTPSamplerProxy[@testname='" + name + "']/following-sibling::hashTree[1]";
    };
    struct Case {
        std::string expression;
        Texts texts;
    };
    // An empty list means that no node may match. In an extractor's template, $1$ stands for the
    // first group and $0$ for the whole match. A loop count of -1 repeats without end, so for
    // "Timed" the scheduler's duration of 45 is what stops the threads.
    const Case cases[] = {
        // A fixed time: as many loops as fit into it.
        { group("Timed") + "/stringProp[@name='ThreadGroup.num_threads']", { "3" } },
        { group("Timed") + "//stringProp[@name='LoopController.loops']", { "-1" } },
        { group("Timed") + "/boolProp[@name='ThreadGroup.scheduler']", { "true" } },
        { group("Timed") + "/stringProp[@name='ThreadGroup.duration']", { "45" } },
        // A number of iterations.
        { group("Counted") + "/stringProp[@name='ThreadGroup.num_threads']", { "2" } },
        { group("Counted") + "//stringProp[@name='LoopController.loops']", { "5" } },
        { group("Counted") + "/boolProp[@name='ThreadGroup.scheduler']", { "false" } },
        // Each thread group keeps its threads' cookies.
        { "//ThreadGroup/following-sibling::hashTree[1]/CookieManager/"
          "boolProp[@name='CookieManager.clearEachIteration']",
            { "false", "false" } },
        // The setter after a step reads the page its last window request left, not the XMLHttpRequest's.
        { samplerTree("Page") + "/RegexExtractor/stringProp[@name='RegexExtractor.refname']", { "token" } },
        { samplerTree("Page") + "/RegexExtractor/stringProp[@name='RegexExtractor.template']", { "$1$" } },
        { samplerTree("Background") + "/RegexExtractor", {} },
        // Escaped, non-capturing and bracketed parentheses are no group: the whole match; a named group is one.
        { samplerTree("Other page") + "/RegexExtractor/stringProp[@name='RegexExtractor.refname']",
            { "whole", "named", "inClass" } },
        { samplerTree("Other page") + "/RegexExtractor/stringProp[@name='RegexExtractor.template']",
            { "$0$", "$1$", "$0$" } },
        // A setter before any page of its thread group reads none; a fixed-value setter is no extractor.
        { "//RegexExtractor/stringProp[@name='RegexExtractor.refname'][. = 'early' or . = 'fixed']", {} },
    };
    // A mismatch does not end the loop, so one run reports each failing expression and still
    // reaches the release of the document.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(planNodeTexts(doc, c.expression), c.texts);
    }
    xmlFreeDoc(doc);
}

} // namespace
} // namespace ostrel
