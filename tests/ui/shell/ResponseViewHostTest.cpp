// The main window's side of the response node's commands: the editor, the page viewer and the
// diff program, each started as a program with an argument list.
#include "ui/shell/QtResponseViewHost.h"

#include "app/shell/PreferenceTable.h"
#include "base/GenericException.h"
#include "base/TempFile.h"
#include "ui/tree/DocumentTreeHost.h"
#include "ui/tree/ScriptTreeView.h"

#include "tests/ui/support/WindowTestSupport.h"

#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// A stand-in program at a path full of shell syntax: it prints each argument on a line, then
// the content of each argument's file, into `record` (moved there whole, so that a waiting test
// never reads half of it) and to its standard output.
std::filesystem::path writeStandIn(const TempDir& folder, const std::filesystem::path& record)
{
    const std::filesystem::path dir = folder.file("tools $(touch pwned); `x`");
    std::filesystem::create_directories(dir);
    const std::filesystem::path program = dir / "stand in's diff";
    writeFileBytes(program,
        "#!/bin/sh\nout=\"" + record.string()
            + ".tmp\"\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; for a in \"$@\"; do cat \"$a\"; done; } > "
              "\"$out\"\ncat \"$out\"\nmv \"$out\" \""
            + record.string() + "\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
}

ResponseViewHost& hostOf(FrameEnvironment& env)
{
    ResponseViewHost* host = env.frame->scriptTree().host().getResponseViewHost();
    if (!host)
        throw std::runtime_error("the tree has no response view host");
    return *host;
}

struct DiffFiles {
    std::shared_ptr<TempFile> mine = std::make_shared<TempFile>();
    std::shared_ptr<TempFile> other = std::make_shared<TempFile>();
    DiffFiles()
    {
        mine->write("mine\n");
        other->write("other\n");
    }
    [[nodiscard]] std::string expected() const
    {
        return mine->path().string() + "\n" + other->path().string() + "\nmine\nother\n";
    }
};

} // namespace

// The preferences name the program and whether its output is captured; both runs hand it the
// two files as its two arguments, this response's first, and no shell reads the program's path.
TEST(ResponseViewHost, DiffProgramGetsTheTwoFilesAsItsArguments)
{
    for (const bool capture : { true, false }) {
        SCOPED_TRACE(capture ? "captured" : "shown");
        FrameEnvironment env;
        const auto record = env.folder.file("record.txt");
        const auto program = writeStandIn(env.folder, record);
        ASSERT_TRUE(env.preferences->setString(prefs::DIFF_PROGRAM, program.wstring()));
        ASSERT_TRUE(env.preferences->setInt(prefs::DIFF_CAPTURE_OUTPUT, capture ? 1 : 0));
        ResponseViewHost& host = hostOf(env);
        const DiffSettings settings = host.getDiffSettings();
        EXPECT_EQ(settings.program, program.wstring());
        EXPECT_EQ(settings.captureOutput, capture);

        DiffFiles files;
        const std::string expected = files.expected();
        const std::filesystem::path minePath = files.mine->path();
        const std::filesystem::path otherPath = files.other->path();
        const std::optional<std::string> output = host.runDiff(settings, files.mine, files.other);
        files.mine.reset();
        files.other.reset();
        if (capture) {
            ASSERT_TRUE(output.has_value());
            EXPECT_EQ(*output, expected);
        } else {
            EXPECT_FALSE(output.has_value());
        }
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(record); }, 10s));
        EXPECT_EQ(readFileBytes(record), expected);
        // The files go once the program has ended, not before.
        EXPECT_TRUE(
            waitUntil([&] { return !std::filesystem::exists(minePath) && !std::filesystem::exists(otherPath); }, 10s));
        EXPECT_FALSE(std::filesystem::exists(env.folder.file("pwned")));
    }
}

TEST(ResponseViewHost, DiffProgramThatCannotStartIsReported)
{
    for (const bool capture : { true, false }) {
        SCOPED_TRACE(capture ? "captured" : "shown");
        FrameEnvironment env;
        DiffFiles files;
        const DiffSettings settings { env.folder.file("no such diff").wstring(), capture };
        try {
            static_cast<void>(hostOf(env).runDiff(settings, files.mine, files.other));
            ADD_FAILURE() << "no error";
        } catch (const GenericException& e) {
            EXPECT_EQ(e.getMessage(), L"Unable to launch executable: " + settings.program);
        }
    }
}

// Source and log sections reach the editor as a file of the window's own folder.
TEST(ResponseViewHost, TextGoesToTheEditorAsAFile)
{
    FrameEnvironment env;
    const auto record = env.folder.file("record.txt");
    ASSERT_TRUE(env.preferences->setString(prefs::EDITOR_PATH, writeStandIn(env.folder, record).wstring()));
    hostOf(env).showText("<html>body</html>", L"diff");
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(record); }, 10s));
    const std::string shown = readFileBytes(record);
    const std::size_t end = shown.find('\n');
    ASSERT_NE(end, std::string::npos);
    const std::filesystem::path file(shown.substr(0, end));
    EXPECT_EQ(file.extension(), ".diff");
    EXPECT_EQ(shown.substr(end + 1), "<html>body</html>");
}

// The page shows in the viewer window with the request's address as its base; a second page
// reuses the window.
TEST(ResponseViewHost, PageShowsInTheViewerAgainstItsBase)
{
    FrameEnvironment env;
    auto& host = dynamic_cast<QtResponseViewHost&>(hostOf(env));
    EXPECT_EQ(host.viewer(), nullptr);
    host.showPage("<html><head><title>t</title></head><body><p>caf\xe9</p><a href='next.html'>next</a></body></html>",
        L"http://example.test/app/page.html");
    ASSERT_NE(host.viewerBrowser(), nullptr);
    QWidget* viewer = host.viewer();
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(host.viewerBrowser()->document()->baseUrl(), QUrl(QStringLiteral("http://example.test/app/page.html")));
    EXPECT_TRUE(host.viewerBrowser()->toPlainText().contains(QString::fromUtf8("caf\xc3\xa9")));

    host.showPage("<html>second</html>", L"");
    EXPECT_EQ(host.viewer(), viewer);
    EXPECT_EQ(host.viewerBrowser()->toPlainText(), QStringLiteral("second"));
    EXPECT_TRUE(host.viewerBrowser()->document()->baseUrl().isEmpty());
}
