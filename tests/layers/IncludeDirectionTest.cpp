// Every include of one of our headers points down the layers or stays in its own folder, however it
// is written: quoted or angled, from the tree's root or relative to the includer. One include root
// serves the whole tree, so nothing else stops a header from reaching upward; this test is the rule.
// A new folder must be placed in the table before its code may include anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
    std::string folder; // path prefix from the tree's root
    std::vector<std::string> uses; // folders (prefixes) it may include from, besides its own
};

const std::vector<std::string> PLATFORM
    = { "platform/devtools", "platform/http", "platform/odbc", "platform/pdf", "platform/office", "platform/settings",
          "platform/smtp", "platform/xslt", "platform/screen", "platform/scripthost", "platform/desktop" };
const std::vector<std::string> CORE = { "core/archive", "core/model", "core/report", "core/engine", "core/browser" };
// app/items' folders, low to high: each may include from the folders before it. Pictures lie below
// the assertions that take them on failure; the checks below the variable setters, which search a
// page as content checks do; those below the requests, whose commands add checks and setters
// beside them; the save item, which writes the requests' times and the captured images, above all.
// app/items itself places no file: a new folder there must be given its place here.
const std::vector<std::string> ITEMS = { "app/items/playhost", "app/items/schedule", "app/items/capture",
    "app/items/checks", "app/items/variables", "app/items/scripthost", "app/items/http", "app/items/save" };

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Low to high. A folder may include from the folders listed for it and from its own.
const std::vector<Layer>& layers()
{
    static const std::vector<Layer> table = [] {
        const std::vector<std::string> base = { "base" };
        const std::vector<std::string> lib = join({ base, PLATFORM, CORE });
        std::vector<Layer> all {
            { "base", {} },
            { "platform/devtools", base },
            { "platform/http", base },
            { "platform/odbc", base },
            { "platform/pdf", base },
            { "platform/office", base },
            { "platform/settings", base },
            { "platform/smtp", base },
            { "platform/xslt", base },
            { "platform/screen", base },
            { "platform/scripthost", base },
            { "platform/desktop", base },
            { "core/archive", base },
            { "core/model", { "base", "core/archive" } },
            { "core/report", { "base", "core/archive", "core/model", "platform/xslt" } },
            { "core/engine", { "base", "core/archive", "core/model" } },
            { "core/browser",
                { "base", "core/archive", "core/model", "core/engine", "platform/devtools", "platform/http",
                    "platform/pdf", "platform/office", "platform/desktop" } },
            { "app/chart", lib },
            { "app/tree", join({ lib, { "app/chart" } }) },
            { "app/browserhost", join({ lib, { "app/chart", "app/tree", "app/items" } }) },
            { "app/shell", join({ lib, { "app/chart", "app/tree", "app/items", "app/browserhost" } }) },
            { "app/loadtest", join({ lib, { "app/chart", "app/tree", "app/items", "app/browserhost", "app/shell" } }) },
            { "app/toolbox", join({ lib, { "app/chart", "app/tree", "app/items", "app/browserhost", "app/shell" } }) },
            { "ui", join({ lib, { "app" } }) },
            { "ui/chart", join({ lib, { "app", "ui/toolkit" } }) },
            // The main window hosts the script tree, the item sheets, the browser view, the DOM
            // inspector, the automation object and the plug-ins.
            { "ui/shell",
                join({ lib,
                    { "app", "ui/toolkit", "ui/tree", "ui/items", "ui/browser", "ui/chart", "ui/toolbox", "ui/dom",
                        "ui/automation", "ui/plugins" } }) },
            { "ui/dom", join({ lib, { "app", "ui/toolkit" } }) },
            // The plug-ins get the automation object; neither reaches the main window but through
            // the host interfaces it implements.
            { "ui/plugins", join({ lib, { "app", "ui/toolkit", "ui/toolbox", "ui/automation" } }) },
            { "ui/automation", join({ lib, { "app", "ui/toolkit", "ui/browser" } }) },
            { "ui/toolbox", join({ lib, { "app", "ui/toolkit", "ui/tree", "ui/items" } }) },
            { "ui/browser", join({ lib, { "app", "ui/toolkit" } }) },
            { "ui/toolkit", join({ lib, { "app" } }) },
            { "ui/items", join({ lib, { "app", "ui/toolkit" } }) },
            { "ui/tree", join({ lib, { "app", "ui/toolkit" } }) },
            { "runner", join({ lib, { "app" } }) },
            { "tests", join({ lib, { "app", "ui", "runner", "fuzz" } }) }, // fuzz: the checks the fuzz targets share
            { "fuzz", join({ lib, { "app", "ui", "tests/support" } }) }, // ui: its widget-free readers
            // ui/chart, ui/tree: the chart and script tree benchmarks draw on Qt; ui/browser: the view's
            // load and memory benchmark; ui/shell and the main window's test support: play from it.
            { "bench",
                join({ lib,
                    { "app", "ui/chart", "ui/tree", "ui/browser", "ui/shell", "tests/support", "tests/ui/support",
                        "fuzz",
                        // the item sheets benchmark: the pages, the sheet and the sheet tests' document
                        "ui/items", "ui/toolkit", "tests/ui/items" } }) },
        };
        std::vector<std::string> below = join({ lib, { "app/chart", "app/tree" } });
        for (const std::string& folder : ITEMS) {
            all.push_back({ folder, below });
            below.push_back(folder);
        }
        return all;
    }();
    return table;
}

bool startsWithFolder(const std::string& path, const std::string& folder)
{
    return path == folder
        || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// The most specific layer holding the path, or null.
const Layer* layerOf(const std::string& path)
{
    const Layer* best = nullptr;
    for (const Layer& layer : layers())
        if (startsWithFolder(path, layer.folder) && (!best || layer.folder.size() > best->folder.size()))
            best = &layer;
    return best;
}

bool mayInclude(const Layer& from, const std::string& target)
{
    if (startsWithFolder(target, from.folder))
        return true;
    return std::any_of(from.uses.begin(), from.uses.end(),
        [&](const std::string& folder) { return startsWithFolder(target, folder); });
}

bool isSource(const fs::path& path)
{
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".cpp" || ext == ".c" || ext == ".in";
}

// One #include line as written.
struct IncludeLine {
    std::string spelled;
    bool angled = false;
};

std::optional<IncludeLine> readInclude(const std::string& text)
{
    static const std::regex include(R"re(^\s*#\s*include\s*(<([^>]+)>|"([^"]+)"))re");
    std::smatch match;
    if (!std::regex_search(text, match, include))
        return std::nullopt;
    if (match[2].matched)
        return IncludeLine { match[2], true };
    return IncludeLine { match[3], false };
}

// Whether a path from the tree's root names a file of the tree. The walk asks the disk; the cases
// below ask a small tree held in memory.
using Exists = std::function<bool(const std::string&)>;

// The path from the tree's root, lexically normal, or nothing when the path leaves the tree.
std::optional<std::string> inTree(const fs::path& path)
{
    if (path.is_absolute())
        return std::nullopt;
    const std::string normal = path.lexically_normal().generic_string();
    if (normal.empty() || normal == "." || normal == ".." || normal.rfind("../", 0) == 0)
        return std::nullopt;
    return normal;
}

// The tree path an include names when it is one of ours, found as the compiler finds it: a quoted
// include first beside the includer ("../engine/Playable.h" as well as "Beside.h"), then, like an
// angled one, from the include root, which is the tree's root and the build's generated folder
// mirroring it (so a path under a layer's folder is ours even when the build writes the file).
std::optional<std::string> resolveInclude(const std::string& includer, const IncludeLine& include, const Exists& exists)
{
    if (!include.angled) {
        const auto beside = inTree(fs::path(includer).parent_path() / include.spelled);
        if (beside && exists(*beside))
            return beside;
    }
    const auto fromRoot = inTree(include.spelled);
    if (fromRoot && (exists(*fromRoot) || layerOf(*fromRoot)))
        return fromRoot;
    return std::nullopt;
}

struct Violation {
    std::string file;
    int line;
    std::string included;
};

// What the check of one or more sources found.
struct Findings {
    int files = 0; // sources read
    int checked = 0; // includes of ours checked against the table
    std::vector<Violation> violations;
    std::set<std::string> unplaced; // sources outside every layer that include ours
};

// Checks every include of one source (file: its path from the tree's root) against the table.
void checkSource(const std::string& file, std::istream& in, const Exists& exists, Findings& findings)
{
    ++findings.files;
    const Layer* layer = layerOf(file);
    std::string text;
    int lineNumber = 0;
    while (std::getline(in, text)) {
        ++lineNumber;
        const auto include = readInclude(text);
        if (!include)
            continue;
        const auto target = resolveInclude(file, *include, exists);
        if (!target)
            continue;
        ++findings.checked;
        if (!layer)
            findings.unplaced.insert(file);
        else if (!mayInclude(*layer, *target))
            findings.violations.push_back({ file, lineNumber, *target });
    }
}

TEST(IncludeDirection, EveryIncludePointsDownTheLayers)
{
    const fs::path root = OSTREL_SOURCE_DIR;
    const Exists exists = [&](const std::string& path) { return fs::is_regular_file(root / path); };
    Findings findings;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // Only the build trees and hidden folders at the root are left out (a source folder named
        // "builder" deeper down is read), and the tests' fixtures, which are data.
        const std::string name = it->path().filename().string();
        const std::string folder = fs::relative(it->path(), root).generic_string();
        if (it->is_directory()
            && ((it.depth() == 0 && (name.rfind("build", 0) == 0 || name.rfind('.', 0) == 0))
                || folder == "tests/fixtures")) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !isSource(it->path()))
            continue;
        std::ifstream in(it->path());
        checkSource(fs::relative(it->path(), root).generic_string(), in, exists, findings);
    }
    std::cout << "read " << findings.files << " sources, checked " << findings.checked << " includes of ours\n";
    EXPECT_GT(findings.checked, 1000) << "the walk found too few includes: is OSTREL_SOURCE_DIR the tree's root?";
    for (const std::string& file : findings.unplaced)
        ADD_FAILURE() << file << " lies in a folder the layer table does not place";
    for (const Violation& violation : findings.violations)
        ADD_FAILURE() << violation.file << ":" << violation.line << " includes \"" << violation.included
                      << "\", which its layer may not use";
}

// Every way of writing an include that reaches one of our headers is checked; the others (the
// system's and third-party headers) are not ours to place.
TEST(IncludeDirection, ReadsEveryFormThatNamesOurHeaders)
{
    const std::set<std::string> tree = { "core/engine/Playable.h", "core/model/ScriptItem.h", "core/model/Step.h",
        "core/model/Version.h.in", "ui/shell/MainFrame.h", "tests/app/ResultTestItems.h" };
    const Exists exists = [&](const std::string& path) { return tree.count(path) > 0; };
    struct Case {
        const char* file;
        const char* line;
        const char* target; // the header of ours it names, or null when it names none
        bool refused;
    };
    const Case cases[] = {
        { "core/model/Step.cpp", "#include \"core/engine/Playable.h\"", "core/engine/Playable.h", true },
        { "core/model/Step.cpp", "#include \"../engine/Playable.h\"", "core/engine/Playable.h", true },
        { "core/model/Step.cpp", "#include <core/engine/Playable.h>", "core/engine/Playable.h", true },
        { "core/model/Step.cpp", "  #  include <core/engine/Playable.h> // spaced", "core/engine/Playable.h", true },
        { "core/model/Step.cpp", "#include \"./../engine/Playable.h\"", "core/engine/Playable.h", true },
        { "app/chart/CGraph.cpp", "#include \"../../ui/shell/MainFrame.h\"", "ui/shell/MainFrame.h", true },
        { "core/engine/Playable.cpp", "#include \"../model/ScriptItem.h\"", "core/model/ScriptItem.h", false },
        { "core/engine/Playable.cpp", "#include <core/model/ScriptItem.h>", "core/model/ScriptItem.h", false },
        { "core/model/Step.cpp", "#include \"ScriptItem.h\"", "core/model/ScriptItem.h", false }, // beside
        { "tests/app/ResultsProtocolTest.cpp", "#include \"ResultTestItems.h\"", "tests/app/ResultTestItems.h", false },
        // Generated into the build tree under its layer's name.
        { "core/engine/Playable.cpp", "#include \"core/model/Version.h\"", "core/model/Version.h", false },
        // Neither beside the includer nor under the root: the compiler would not find it among ours.
        { "core/model/Step.cpp", "#include \"Playable.h\"", nullptr, false },
        { "core/model/Step.cpp", "#include <vector>", nullptr, false },
        { "core/model/Step.cpp", "#include <boost/signals2.hpp>", nullptr, false },
        { "core/model/Step.cpp", "#include \"../../../outside/Tree.h\"", nullptr, false },
        { "core/model/Step.cpp", "// #include \"core/engine/Playable.h\" in a comment", nullptr, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        std::istringstream in(c.line);
        Findings findings;
        checkSource(c.file, in, exists, findings);
        EXPECT_EQ(findings.checked, c.target ? 1 : 0);
        EXPECT_EQ(findings.violations.size(), c.refused ? 1U : 0U);
        if (c.refused && !findings.violations.empty()) {
            EXPECT_EQ(findings.violations.front().included, c.target);
        }
    }
}

// A folder of app/items that the order does not name has no layer, so its first include fails the walk.
TEST(IncludeDirection, PlacesOnlyTheNamedFoldersOfItems)
{
    for (const std::string& folder : ITEMS)
        EXPECT_NE(layerOf(folder + "/X.cpp"), nullptr) << folder;
    EXPECT_EQ(layerOf("app/items/X.cpp"), nullptr);
    EXPECT_EQ(layerOf("app/items/newfolder/X.cpp"), nullptr);
}

TEST(IncludeDirection, TableRefusesTheDirectionsItMustRefuse)
{
    struct Case {
        const char* from;
        const char* target;
        bool allowed;
    };
    const Case cases[] = {
        { "core/model/Step.h", "core/engine/Playable.h", false },
        { "core/engine/Playable.h", "core/model/ScriptItem.h", true },
        { "core/engine/X.cpp", "core/browser/Response.h", false },
        { "core/model/X.cpp", "platform/xslt/Stylesheet.h", false },
        { "platform/xslt/Stylesheet.cpp", "core/model/ScriptItem.h", false },
        { "platform/xslt/Stylesheet.cpp", "base/MiscFiles.h", true },
        { "base/Text.cpp", "core/model/MiscUtils.h", false },
        { "app/loadtest/X.h", "runner/RunnerMain.h", false },
        { "app/tree/HandlerFactory.cpp", "app/items/http/RequestHandler.h", false },
        { "app/items/http/RequestHandler.h", "app/tree/ItemHandler.h", true },
        // app/items' folders in their order.
        { "app/items/capture/CaptureItem.h", "app/items/playhost/CheckPlayHost.h", true },
        { "app/items/playhost/CheckPlayHost.cpp", "app/items/capture/CaptureItem.h", false },
        { "app/items/checks/Assertion.cpp", "app/items/capture/ScreenShot.h", true },
        { "app/items/capture/ScreenShot.cpp", "app/items/checks/Assertion.h", false },
        { "app/items/variables/VariableSetter.cpp", "app/items/checks/PageTextSearch.h", true },
        { "app/items/checks/ContentCheckItem.cpp", "app/items/variables/VariableSetter.h", false },
        { "app/items/scripthost/ScriptSite.cpp", "app/items/variables/VariableHost.h", true },
        { "app/items/http/RequestCommands.cpp", "app/items/variables/VariableSetter.h", true },
        { "app/items/http/RequestCommands.cpp", "app/items/checks/Assertion.h", true },
        { "app/items/checks/Assertion.cpp", "app/items/http/Request.h", false },
        { "app/items/save/ResponseTimeWriter.cpp", "app/items/http/Request.h", true },
        { "app/items/save/SaveItem.cpp", "app/items/capture/FolderImage.h", true },
        { "app/items/http/Request.cpp", "app/items/save/SaveItem.h", false },
        { "app/items/capture/CaptureItem.h", "app/items/save/SaveItem.h", false },
        { "app/items/schedule/ScheduleItem.cpp", "app/items/checks/Assertion.h", false },
        { "app/browserhost/X.cpp", "app/items/save/SaveItem.h", true },
        { "app/shell/OstrelDoc.cpp", "app/loadtest/ThreadItem.h", false },
        { "runner/main.cpp", "ui/toolkit/QtMessagePresenter.h", false },
        { "app/shell/X.cpp", "ui/toolkit/QtMessagePresenter.h", false },
        { "ui/ostrel_main.cpp", "app/shell/OstrelDoc.h", true },
        { "app/chart/CGraph.cpp", "app/tree/ItemHandler.h", false }, // handlers build charts, not the reverse
        { "app/tree/ItemHandler.h", "app/chart/CGraph.h", true },
        { "ui/chart/X.cpp", "ui/toolkit/QtMessagePresenter.h", true },
        { "ui/shell/MainFrame.cpp", "ui/toolkit/QtMessagePresenter.h", true },
        { "ui/shell/MainFrame.cpp", "runner/RunnerMain.h", false },
        { "ui/browser/CBrowserView.cpp", "core/browser/DevToolsPage.h", true },
        { "ui/browser/CBrowserView.cpp", "ui/shell/MainFrame.h", false }, // the shell hosts the view
        { "core/browser/DevToolsPage.cpp", "ui/browser/CBrowserView.h", false },
        { "ui/items/StepPropertiesDlg.cpp", "ui/toolkit/CBasePropertyPage.h", true },
        { "ui/toolkit/CBasePropertyPage.cpp", "ui/items/ItemPageRegistry.h", false },
        { "ui/items/X.cpp", "ui/shell/MainFrame.h", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.target);
        const Layer* layer = layerOf(c.from);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(mayInclude(*layer, c.target), c.allowed);
    }
}

} // namespace
