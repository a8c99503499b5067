// Content checks of a raw ostrun run over responses that are documents, not pages: a PDF, Word or
// PowerPoint document is searched through its text, served by a static file server on loopback.
#include "app/items/checks/Assertion.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "runner/RunnerMain.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace ostrel::runner {
namespace {

// Plays one small saved script per table row in a separate ostrun process and judges the run by
// its exit code and printed error count. Each script requests a document from the static file
// server and then applies one content check to the answer. The server's port reaches the script
// through a variable given on the command line, so the saved file holds no address.
OSTREL_TEST_LABEL(RunnerDocumentSearch, e2e);

// Saves a script of one request and a content check after it.
std::string saveCheck(
    const std::filesystem::path& folder, const std::wstring& path, const std::wstring& pattern, std::int16_t type)
{
    COstrelDoc document;
    auto* step = static_cast<Step*>(document.getScript()->addItem(std::make_unique<Step>(&document, L"documents")));
    // The item's ownership passes to the step, so the returned pointer is the way to go on
    // configuring it; the cast holds because the item was just made as a Request.
    auto& request = static_cast<Request&>(*step->addItem(std::make_unique<Request>(&document)));
    request.setHost(L"${site}");
    request.setPath(path);
    auto& assertion = static_cast<Assertion&>(*step->addItem(std::make_unique<Assertion>(&document)));
    // A violated check has to count as a failure, since the cases expect EXIT_PLAY_FAILED from it.
    assertion.setViolationAction(Assertion::MARK_AS_FAILED);
    auto check = std::make_unique<ContentCheckItem>(&document);
    check->setPattern(pattern);
    check->setType(type);
    // The check is set up before this move, which leaves the local pointer null.
    assertion.addItem(std::move(check));
    const std::filesystem::path file = folder / "documents.ox";
    EXPECT_TRUE(document.file().onSaveDocument(file.wstring()));
    return file.string();
}

TEST(RunnerDocumentSearch, AContentCheckFindsTheWordsOfADocument)
{
    using C = ContentCheckItem;
    struct Case {
        const wchar_t* path;
        const wchar_t* pattern;
        std::int16_t type;
        int code;
    };
    // Roadmap is tried on the report with both types, so the same absent word must fail one run
    // and pass the other. The ampersand case needs decoded text, as XML stores that character
    // escaped.
    const Case cases[] = {
        { L"/documents/report.docx", L"Budget & Forecast", C::TYPE_CONTAINS, EXIT_OK },
        { L"/documents/report.docx", L"order-4711", C::TYPE_CONTAINS, EXIT_OK },
        { L"/documents/report.docx", L"Roadmap", C::TYPE_CONTAINS, EXIT_PLAY_FAILED },
        { L"/documents/report.docx", L"word/document.xml", C::TYPE_CONTAINS, EXIT_PLAY_FAILED }, // not the bytes
        { L"/documents/report.docx", L"Roadmap", C::TYPE_NOT_CONTAINS, EXIT_OK },
        { L"/documents/deck.pptx", L"Second slide Roadmap", C::TYPE_CONTAINS, EXIT_OK },
        { L"/documents/deck.pptx", L"Budget", C::TYPE_CONTAINS, EXIT_PLAY_FAILED },
        { L"/documents/deck.pptx", L"Tenth slide", C::TYPE_NOT_CONTAINS, EXIT_PLAY_FAILED },
        { L"/documents/report.pdf", L"Quarterly Total 42", C::TYPE_CONTAINS, EXIT_OK },
        { L"/documents/report.pdf", L"Roadmap", C::TYPE_CONTAINS, EXIT_PLAY_FAILED },
    };
    // The name before the equals sign must match the ${site} host that saveCheck writes.
    const std::string site = "site=127.0.0.1:" + std::to_string(test::HttpFixtureServer::staticFiles().port());
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(std::wstring(c.path) + L" " + c.pattern));
        // Declared inside the loop so that the folder outlives the run that reads the script from
        // it.
        test::TempDir folder;
        const std::string script = saveCheck(folder.path(), c.path, c.pattern, c.type);
        const ProgramRun run = start({ "-i", "1", "-D", site, script });
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        // One request played once can give one error: a failing row must print this count, and a
        // passing row must not.
        EXPECT_EQ(run.out.find("1 error(s) in this run") != std::string::npos, c.code != EXIT_OK) << run.out;
    }
}

} // namespace
} // namespace ostrel::runner
