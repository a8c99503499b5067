/*
 * Tests the sources of log text and the plain view that shows it. A provider must hand out each
 * piece of text once, and carry on after its log was emptied or started anew; a large file is
 * entered near its end. The view test joins a file provider to a view, polls once by hand and then
 * waits for the view to update itself.
 */
#include "ui/shell/LogProviders.h"
#include "ui/shell/LogView.h"

#include "core/browser/RequestInfo.h"

#include "tests/ui/support/WindowTestSupport.h"

#include <fstream>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

void append(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << text;
}

} // namespace

TEST(FileLogProvider, ReadsOnlyWhatWasAddedSinceTheLastRead)
{
    TempDir folder;
    const auto file = folder.file("ostrel.log");
    FileLogProvider provider(file);
    EXPECT_EQ(provider.read(), ""); // no file yet
    append(file, "first\nsecond\n");
    EXPECT_EQ(provider.read(), "first\nsecond\n");
    EXPECT_EQ(provider.read(), "");
    append(file, "third\n");
    EXPECT_EQ(provider.read(), "third\n");
    // Truncated (a new log): read again from the start.
    writeFileBytes(file, "new\n");
    // The new file has 4 bytes, fewer than the 19 already read, which is how it differs from one
    // that grew.
    EXPECT_EQ(provider.read(), "new\n");
}

TEST(FileLogProvider, LargeFileStartsAtTheLineNearItsEnd)
{
    TempDir folder;
    const auto file = folder.file("big.log");
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "line " + std::to_string(i) + "\n";
    writeFileBytes(file, text);
    FileLogProvider provider(file);
    const std::string read = provider.read();
    EXPECT_LE(read.size(), FileLogProvider::FIRST_READ);
    // The cut must fall at the start of a line, not inside one.
    EXPECT_EQ(read.substr(0, 5), "line ");
    EXPECT_EQ(read.substr(read.size() - 9), "line 999\n");
    // Comparing with an equally long tail of the 8890 bytes written shows that nothing near the
    // end was skipped.
    const std::string& tail = text.substr(text.size() - read.size());
    EXPECT_EQ(read, tail);
}

TEST(RequestLogProvider, ShowsEachLoggedRequestOnce)
{
    RequestInfo::clearLog();
    RequestLogProvider provider;
    EXPECT_EQ(provider.read(), "");
    RequestInfo::logRequest(L"GET /a\n");
    EXPECT_EQ(provider.read(), "GET /a\n");
    EXPECT_EQ(provider.read(), "");
    RequestInfo::logRequest(L"GET /b\n");
    EXPECT_EQ(provider.read(), "GET /b\n");
    RequestInfo::clearLog();
    RequestInfo::logRequest(L"GET /c\n");
    // Two requests were read before the clear and the log now holds one, which must still come
    // out.
    EXPECT_EQ(provider.read(), "GET /c\n");
}

TEST(LogView, ShowsNewLinesOfItsFile)
{
    static_cast<void>(application());
    TempDir folder;
    const auto file = folder.file("ostrel.log");
    append(file, "started\n");
    LogView view(std::make_unique<FileLogProvider>(file));
    view.poll();
    EXPECT_EQ(view.toPlainText(), QStringLiteral("started"));
    append(file, "playing\n");
    // No poll here: the view has to fetch the line itself within five seconds.
    EXPECT_TRUE(
        waitUntil([&] { return view.toPlainText().contains(QStringLiteral("playing")); }, std::chrono::seconds(5)));
    EXPECT_EQ(view.document()->blockCount(), 2);
}
