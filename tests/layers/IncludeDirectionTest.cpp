// Every quoted include of the tree points down the layers or stays in its own folder. One include
// root serves the whole tree, so nothing else stops a header from reaching upward; this test is the
// rule. A new folder must be placed in the table before its code may include anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
    std::string folder; // path prefix from the tree's root
    std::vector<std::string> uses; // folders (prefixes) it may include from, besides its own
};

const std::vector<std::string> PLATFORM = { "platform/devtools", "platform/http", "platform/odbc", "platform/pdf",
    "platform/settings", "platform/smtp", "platform/xslt" };
const std::vector<std::string> CORE = { "core/archive", "core/model", "core/report", "core/engine", "core/browser" };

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
        return std::vector<Layer> {
            { "base", {} },
            { "platform/devtools", base },
            { "platform/http", base },
            { "platform/odbc", base },
            { "platform/pdf", base },
            { "platform/settings", base },
            { "platform/smtp", base },
            { "platform/xslt", base },
            { "core/archive", base },
            { "core/model", { "base", "core/archive" } },
            { "core/report", { "base", "core/archive", "core/model", "platform/xslt" } },
            { "core/engine", { "base", "core/archive", "core/model" } },
            { "core/browser",
                { "base", "core/archive", "core/model", "core/engine", "platform/devtools", "platform/http",
                    "platform/pdf" } },
            { "app/chart", lib },
            { "app/tree", join({ lib, { "app/chart" } }) },
            { "app/items", join({ lib, { "app/chart", "app/tree" } }) },
            { "app/browserhost", join({ lib, { "app/chart", "app/tree", "app/items" } }) },
            { "app/shell", join({ lib, { "app/chart", "app/tree", "app/items", "app/browserhost" } }) },
            { "app/loadtest", join({ lib, { "app/chart", "app/tree", "app/items", "app/browserhost", "app/shell" } }) },
            { "ui", join({ lib, { "app" } }) },
            { "ui/chart", join({ lib, { "app", "ui/toolkit" } }) },
            // The main window hosts the script tree, the item sheets and the browser view.
            { "ui/shell", join({ lib, { "app", "ui/toolkit", "ui/tree", "ui/items", "ui/browser", "ui/chart" } }) },
            { "ui/browser", join({ lib, { "app", "ui/toolkit" } }) },
            { "ui/toolkit", join({ lib, { "app" } }) },
            { "ui/items", join({ lib, { "app", "ui/toolkit" } }) },
            { "ui/tree", join({ lib, { "app", "ui/toolkit" } }) },
            { "runner", join({ lib, { "app" } }) },
            { "tests", join({ lib, { "app", "ui", "runner", "fuzz" } }) }, // fuzz: the checks the fuzz targets share
            { "fuzz", join({ lib, { "app", "ui", "tests/support" } }) }, // ui: its widget-free readers
            // ui/chart, ui/tree: the chart and script tree benchmarks draw on Qt; ui/browser: the view's
            // load and memory benchmark; ui/shell and its test support: play from the main window.
            { "bench",
                join({ lib,
                    { "app", "ui/chart", "ui/tree", "ui/browser", "ui/shell", "tests/support", "tests/ui/shell",
                        "fuzz" } }) },
        };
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
    return ext == ".h" || ext == ".cpp" || ext == ".in";
}

struct Violation {
    std::string file;
    int line;
    std::string included;
};

TEST(IncludeDirection, EveryIncludePointsDownTheLayers)
{
    const fs::path root = OSTREL_SOURCE_DIR;
    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<Violation> violations;
    std::set<std::string> unplaced;
    int checked = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name == ".git" || name == "fixtures")) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !isSource(it->path()))
            continue;
        const std::string file = fs::relative(it->path(), root).generic_string();
        const Layer* layer = layerOf(file);
        std::ifstream in(it->path());
        std::string text;
        int lineNumber = 0;
        while (std::getline(in, text)) {
            ++lineNumber;
            std::smatch match;
            if (!std::regex_search(text, match, include))
                continue;
            const std::string target = match[1];
            // Includes of files beside the includer, and of headers the build generates under a
            // layer's name, are checked by the same table when they name a layer.
            if (!layerOf(target))
                continue;
            ++checked;
            if (!layer) {
                unplaced.insert(file);
                continue;
            }
            if (!mayInclude(*layer, target))
                violations.push_back({ file, lineNumber, target });
        }
    }
    EXPECT_GT(checked, 1000) << "the walk found too few includes: is OSTREL_SOURCE_DIR the tree's root?";
    for (const std::string& file : unplaced)
        ADD_FAILURE() << file << " lies in a folder the layer table does not place";
    for (const Violation& violation : violations)
        ADD_FAILURE() << violation.file << ":" << violation.line << " includes \"" << violation.included
                      << "\", which its layer may not use";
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
