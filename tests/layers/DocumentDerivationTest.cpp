// Every document is a PlayDocument: the engine's playDocumentOf casts a ScriptDocument to it, so no
// class but PlayDocument may derive from ScriptDocument itself. A document of the programs or the
// tests derives from PlayDocument; one deriving from the model's class beside it would be cast to
// what it is not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The classes (and structs) of a source whose base list names ScriptDocument.
std::vector<std::string> derivedFromScriptDocument(const std::string& text)
{
    static const std::regex head(R"re(\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:(?!:)([^;{}()]*)\{)re");
    static const std::regex base(R"re((^|[^\w:])(?:ostrel::)?ScriptDocument\b(?!\s*::))re");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), head); it != std::sregex_iterator(); ++it) {
        const std::string bases = (*it)[2];
        if (std::regex_search(bases, base))
            found.push_back((*it)[1]);
    }
    return found;
}

bool isCodeSource(const fs::path& path)
{
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".cpp";
}

TEST(DocumentDerivation, OnlyPlayDocumentDerivesFromScriptDocument)
{
    const fs::path root = OSTREL_SOURCE_DIR;
    std::vector<std::string> derived;
    int files = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // As the include check walks: no build trees, hidden folders or fixtures; and not this
        // folder, whose cases spell class heads out.
        const std::string name = it->path().filename().string();
        const std::string folder = fs::relative(it->path(), root).generic_string();
        if (it->is_directory()
            && ((it.depth() == 0 && (name.rfind("build", 0) == 0 || name.rfind('.', 0) == 0))
                || folder == "tests/fixtures" || folder == "tests/layers")) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !isCodeSource(it->path()))
            continue;
        ++files;
        std::ifstream in(it->path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("ScriptDocument") == std::string::npos)
            continue;
        for (const std::string& type : derivedFromScriptDocument(text))
            derived.push_back(fs::relative(it->path(), root).generic_string() + ": " + type);
    }
    std::cout << "read " << files << " sources\n";
    EXPECT_EQ(derived, std::vector<std::string> { "core/engine/PlayDocument.h: PlayDocument" });
}

// The heads the walk must see through, and those it must leave alone.
TEST(DocumentDerivation, FindsEveryFormOfTheBaseList)
{
    const struct {
        const char* text;
        std::vector<std::string> found;
    } cases[] = {
        { "class PlayDocument : public ScriptDocument {", { "PlayDocument" } },
        { "class Doc final : public Other,\n    public ScriptDocument,\n    public Host {", { "Doc" } },
        { "struct Doc : ostrel::ScriptDocument {", { "Doc" } },
        { "class Doc : ScriptDocument {};", { "Doc" } },
        { "class Doc : public PlayDocument, public BrowserDocument {", {} },
        { "class Doc : public ScriptDocumentView {", {} },
        { "class Doc : public Base<ScriptDocument::Slot> {", {} },
        { "enum class Kind : std::int32_t { A };", {} },
        { "class ScriptDocument;\nvoid f(ScriptDocument& document) {", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(derivedFromScriptDocument(c.text), c.found) << c.text;
}

} // namespace
