// "Monitor" of steps and requests, and the step's dependencies dialog, against a host that finds
// scripted files: which files are watched, the question when a request's file is missing, the
// message when nothing can be watched, the check marks of the menus and the node images.
#include "app/items/http/Request.h"
#include "app/items/http/RequestHandler.h"
#include "app/tree/ItemMenus.h"
#include "app/tree/StepHandler.h"
#include "core/engine/Step.h"
#include "tests/app/handlers/SheetTestDocument.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A step with a request, and a child step with another request (or an empty step).
struct MonitorScript {
    // With No the child step stays empty and first and second stay null, so serve() may be called
    // only on a script built with Yes.
    enum class Requests { No, Yes };
    explicit MonitorScript(Requests requests = Requests::Yes)
    {
        step = &document.add<Step>(*document.script, L"S");
        if (requests == Requests::Yes)
            first = &addRequest(*step, L"/a.html");
        inner = &document.add<Step>(*step, L"T");
        if (requests == Requests::Yes)
            second = &addRequest(*inner, L"/b.html");
        // The nodes are built once the whole script is in place, since one pass from the root has
        // to cover both steps and both requests.
        document.build();
    }
    Request& addRequest(ScriptItem& parent, const wchar_t* path)
    {
        auto& request = document.add<Request>(parent);
        request.setHost(L"shop.test");
        request.setPath(path);
        return request;
    }
    // The request's page is served from that file.
    void serve(Request& request, const std::wstring& file)
    {
        // The key is the address after substitution, so host and path must be set before this
        // call. A later change of either would leave the file under the old address.
        document.host.sourceFiles[request.getUrl(Request::Substitute::Yes)] = file;
    }
    bool run(ScriptItem& item, unsigned command)
    {
        // The result is the handler's own answer to the command. The tests expect true even when
        // the command ends up watching nothing.
        return document.factory->getHandler(item.getId())->onCommand(command);
    }
    [[nodiscard]] std::vector<std::wstring> watched(const ScriptItem& item) const
    {
        // An item without an entry and an entry without files both give an empty list. Tests that
        // must tell whether the item is monitored ask isSourceMonitored() as well.
        const auto found = document.host.monitoredFiles.find(item.getId());
        return found == document.host.monitoredFiles.end() ? std::vector<std::wstring> {} : found->second;
    }
    // The check mark of the command in the item's popup menu.
    [[nodiscard]] bool checked(ScriptItem& item, unsigned command) const
    {
        std::optional<MenuEntries> menu = document.factory->getHandler(item.getId())->createPopupMenu({});
        // A missing menu or a missing entry returns false like a cleared check mark, but also
        // fails the expectation below, so it can't pass for "unchecked".
        const MenuEntry* entry = menu ? findCommand(*menu, command) : nullptr;
        EXPECT_NE(entry, nullptr);
        return entry && entry->checked;
    }

    // The document owns the items through its script. The pointers below are plain references into
    // that tree and hold only while the items stay in it.
    SheetTestDocument document;
    Step* step = nullptr;
    Step* inner = nullptr;
    Request* first = nullptr;
    Request* second = nullptr;
};

const std::wstring MISSING(StepHandler::SOURCES_MISSING_TEXT);
const std::wstring NOTHING(StepHandler::NOTHING_TO_MONITOR_TEXT);

TEST(MonitorCommands, StepWatchesItsRequestsFilesAndDependenciesAndSaysWhatIsMissing)
{
    // A null dependencies field means a script without requests and a step whose source location
    // is left alone. An empty string means the requests exist but nothing is listed beside them.
    struct Case {
        const char* name;
        bool firstServed, secondServed;
        const wchar_t* dependencies;
        int answer; // to the question about missing files
        const wchar_t* addedInDialog; // the dependencies the dialog leaves (null: Cancel)
        std::vector<std::wstring> watched;
        std::vector<std::wstring> messages;
        int modified;
    };
    // In the first row "dep.css;;x.js" gives two files, as the empty part between the semicolons
    // is skipped. They follow the pages of the step's own request and of the child step's, four
    // files in all. In the third row no page is found, the question is answered with IDYES and the
    // dialog leaves added.js, so one file is watched and the document is marked modified once.
    const Case cases[] = {
        { "every file found", true, true, L"dep.css;;x.js", IDNO, nullptr,
            { L"/src/a.html", L"/src/b.html", L"dep.css", L"x.js" }, {}, 0 },
        { "one missing, no dependencies added", true, false, L"", IDNO, nullptr, { L"/src/a.html" }, { MISSING }, 0 },
        { "none found, the dialog adds one", false, false, L"", IDYES, L"added.js", { L"added.js" }, { MISSING }, 1 },
        { "none found, the dialog cancelled", false, false, L"", IDYES, nullptr, {}, { MISSING, NOTHING }, 0 },
        { "none found, no dialog", false, false, L"", IDNO, nullptr, {}, { MISSING, NOTHING }, 0 },
        { "nothing to look for", false, false, nullptr, IDNO, nullptr, {}, { NOTHING }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new script for each row keeps messages, the modified count and monitored files from
        // leaking into the next one.
        MonitorScript s(c.dependencies ? MonitorScript::Requests::Yes : MonitorScript::Requests::No);
        if (c.dependencies)
            s.step->setSourceLocation(c.dependencies);
        if (c.firstServed)
            s.serve(*s.first, L"/src/a.html");
        if (c.secondServed)
            s.serve(*s.second, L"/src/b.html");
        // The presenter gives this one answer to every message, the one saying that nothing can be
        // watched included.
        s.document.messages->answer = c.answer;
        // Without a callback the scripted dialog returns false, as Cancel does. Capturing the row
        // by reference is enough because the callback is dropped with the script at the end of the
        // pass.
        if (c.addedInDialog)
            s.document.sheets.dependenciesAnswer = [&c](Playable& item) { item.setSourceLocation(c.addedInDialog); };

        ASSERT_TRUE(s.run(*s.step, StepHandler::COMMAND_MONITOR));
        EXPECT_EQ(s.watched(*s.step), c.watched);
        // The host's flag has to agree with the list: a step with nothing to watch must not be
        // left marked as monitored.
        EXPECT_EQ(s.document.host.isSourceMonitored(s.step->getId()), !c.watched.empty());
        EXPECT_EQ(s.document.messages->texts, c.messages);
        // Monitoring alone does not modify the document. The count rises just in the row where the
        // dialog ends with OK and changes the item.
        EXPECT_EQ(s.document.sheets.modifiedCount, c.modified);
        EXPECT_EQ(s.checked(*s.step, StepHandler::COMMAND_MONITOR), !c.watched.empty());
        // The requests themselves are not monitored.
        EXPECT_EQ(s.document.host.monitored.size(), c.watched.empty() ? 0u : 1u);

        // Monitor again: stops, whatever was watched.
        s.document.messages->texts.clear();
        // In the rows where nothing was watched there is nothing to stop, so this second command
        // is checked for its return value alone.
        ASSERT_TRUE(s.run(*s.step, StepHandler::COMMAND_MONITOR));
        if (!c.watched.empty()) {
            EXPECT_FALSE(s.document.host.isSourceMonitored(s.step->getId()));
            EXPECT_TRUE(s.watched(*s.step).empty());
            // The texts were cleared before the second command, so an empty list shows that
            // stopping asks and reports nothing.
            EXPECT_TRUE(s.document.messages->texts.empty());
            EXPECT_FALSE(s.checked(*s.step, StepHandler::COMMAND_MONITOR));
        }
    }
}

TEST(MonitorCommands, DependenciesDialogWatchesTheNewListOnlyWhenTheStepIsMonitored)
{
    // Both passes make the same change in the dialog and differ only in whether the step was
    // monitored beforehand.
    for (const bool monitored : { true, false }) {
        SCOPED_TRACE(monitored ? "monitored" : "not monitored");
        MonitorScript s;
        s.serve(*s.first, L"/src/a.html");
        s.serve(*s.second, L"/src/b.html");
        s.step->setSourceLocation(L"old.css");
        if (monitored) {
            ASSERT_TRUE(s.run(*s.step, StepHandler::COMMAND_MONITOR));
            // Three files: the two served pages and old.css. Without this check the later
            // comparison could not show that old.css was replaced.
            ASSERT_EQ(s.watched(*s.step).size(), 3u);
        }
        s.document.sheets.dependenciesAnswer = [](Playable& item) { item.setSourceLocation(L"new.css"); };
        ASSERT_TRUE(s.run(*s.step, StepHandler::COMMAND_DEPENDENCIES));
        // The dialog ends with OK in both passes, so the document counts as modified whether or
        // not the step is monitored.
        EXPECT_EQ(s.document.sheets.modifiedCount, 1);
        // The list is made anew and not extended: new.css stands in the place of old.css, and both
        // pages are still there ahead of it.
        if (monitored)
            EXPECT_EQ(s.watched(*s.step), (std::vector<std::wstring> { L"/src/a.html", L"/src/b.html", L"new.css" }));
        else
            EXPECT_FALSE(s.document.host.isSourceMonitored(s.step->getId()));
    }
}

TEST(MonitorCommands, RequestWatchesTheFileOfItsPageAndShowsIt)
{
    for (const bool served : { true, false }) {
        SCOPED_TRACE(served ? "file found" : "no file");
        MonitorScript s;
        if (served)
            s.serve(*s.first, L"/src/a.html");
        // The cast is unchecked and relies on the item being a request. The same handler is kept
        // through the whole pass, so its image must follow the monitored state without the node
        // being rebuilt.
        auto& handler = static_cast<RequestHandler&>(*s.document.factory->getHandler(s.first->getId()));
        EXPECT_EQ(handler.computeImage(), RequestHandler::IMAGE_REQUEST);
        EXPECT_FALSE(s.checked(*s.first, RequestHandler::COMMAND_MONITOR));

        ASSERT_TRUE(s.run(*s.first, RequestHandler::COMMAND_MONITOR));
        EXPECT_EQ(
            s.watched(*s.first), served ? std::vector<std::wstring> { L"/src/a.html" } : std::vector<std::wstring> {});
        // Check mark and image both depend on a file having been found, not on the command having
        // been run.
        EXPECT_EQ(s.checked(*s.first, RequestHandler::COMMAND_MONITOR), served);
        EXPECT_EQ(handler.computeImage(), served ? RequestHandler::IMAGE_MONITORED : RequestHandler::IMAGE_REQUEST);
        // Unlike a step, a request without a file stays unmonitored without a message, although
        // the command still returns true.
        EXPECT_TRUE(s.document.messages->texts.empty());

        // In the pass without a file this is a second failed attempt, not a stop, and it must
        // leave the request as unmonitored as before.
        ASSERT_TRUE(s.run(*s.first, RequestHandler::COMMAND_MONITOR));
        EXPECT_FALSE(s.document.host.isSourceMonitored(s.first->getId()));
        EXPECT_EQ(handler.computeImage(), RequestHandler::IMAGE_REQUEST);
    }
}

} // namespace
