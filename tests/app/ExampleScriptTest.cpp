// The example script of the README is written through the archive here, so it is always a file
// the program reads. Set OSTREL_WRITE_EXAMPLES=1 to write it again after changing it.
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace ostrel {

namespace {

// The fixtures folder lies two levels below the root of the source tree, which also holds the
// examples folder.
std::filesystem::path examplePath()
{
    return test::fixturesDir().parent_path().parent_path() / "examples" / "httpbin-smoke.ox";
}

// Binary mode keeps the bytes as they are for the comparison. A missing file reads as empty text,
// so the comparison fails instead of throwing.
std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// A step of three requests to the server named by the variable "httpbin" (host:port).
void buildSmokeScript(COstrelDoc& document)
{
    // The script defines neither "httpbin" nor "threadNum"; both have to come from whoever runs
    // it.
    ScriptItem& root = *document.getScript();
    auto& step = static_cast<Step&>(*root.addItem(std::make_unique<Step>(&document, L"httpbin smoke")));
    // Returns a reference to the item the step now owns, so it is good for adding parameters while
    // the document lives.
    const auto request = [&](const wchar_t* path, std::int32_t method, const wchar_t* label) -> Request& {
        auto& added = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
        added.setHost(L"${httpbin}");
        added.setPath(path);
        added.setDefaultMethod(method);
        added.setLabel(label);
        return added;
    };
    request(L"/get", Request::METHOD_GET, L"");
    Request& post = request(L"/post", Request::METHOD_POST, L"form");
    post.addItem(std::make_unique<Parameter>(&document, L"thread", L"${threadNum}", true, Request::METHOD_POST));
    post.addItem(std::make_unique<Parameter>(&document, L"tool", L"ostrun", true, Request::METHOD_POST));
    Request& query = request(L"/anything", Request::METHOD_GET, L"");
    query.addItem(std::make_unique<Parameter>(&document, L"q", L"smoke", true, Request::METHOD_GET));
}

} // namespace

TEST(ExampleScriptTest, HttpbinSmokeScriptIsTheOneTheArchiveWrites)
{
    test::TempDir dir;
    COstrelDoc document;
    buildSmokeScript(document);
    const auto written = dir.file("httpbin-smoke.ox");
    ASSERT_TRUE(document.file().onSaveDocument(written.wstring()));
    // The mere presence of the variable counts, so even a value of 0 overwrites the example. The
    // copy comes before the comparison, which therefore passes in that run.
    if (std::getenv("OSTREL_WRITE_EXAMPLES"))
        std::filesystem::copy_file(written, examplePath(), std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(readAll(examplePath()), readAll(written)) << "run with OSTREL_WRITE_EXAMPLES=1 to write it again";

    COstrelDoc loaded;
    // Opens the example itself, not the file just written, so the stored copy is shown to be
    // readable even when the bytes differ.
    ASSERT_TRUE(loaded.file().onOpenDocument(examplePath().wstring()));
    ASSERT_EQ(loaded.getScript()->getSubItems().size(), 1U);
    const auto& step = *loaded.getScript()->getSubItems().front();
    ASSERT_EQ(step.getSubItems().size(), 3U);
    // Children keep the order in which they were added, so index 1 is the form post with its two
    // parameters, thread and tool.
    const auto* post = dynamic_cast<const Request*>(step.getSubItems()[1].get());
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->getDefaultMethod(), Request::METHOD_POST);
    EXPECT_EQ(post->getSubItems().size(), 2U);
}

} // namespace ostrel
