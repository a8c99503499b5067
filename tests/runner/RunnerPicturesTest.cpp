// The ostrun program takes screen shots of the off-screen engine's page with their label drawn in
// the system's fonts, though it has no window system.
#include "app/items/capture/ScreenShot.h"
#include "app/items/http/Request.h"
#include "app/shell/OstrelDoc.h"
#include "base/Text.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "platform/screen/Picture.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace ostrel::runner {
namespace {

screen::Picture readPicture(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return screen::Picture::decode(
        std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// Dark pixels where the label goes: the page there is red, blue and white, the label black.
int darkInLabelLine(const screen::Picture& picture)
{
    int dark = 0;
    for (int y = 4; y < 26 && y < picture.height(); ++y)
        for (int x = 8; x < 300 && x < picture.width(); ++x)
            if (const auto rgb = picture.pixel(x, y); rgb && rgb->red + rgb->green + rgb->blue < 150)
                ++dark;
    return dark;
}

} // namespace

TEST(RunnerPictures, ScreenShotsOfTheOffScreenEngineCarryTheirLabel)
{
    test::TempDir home;
    COstrelDoc document;
    auto* step = static_cast<Step*>(document.getScript()->addItem(std::make_unique<Step>(&document, L"pictures")));
    auto& request = static_cast<Request&>(*step->addItem(std::make_unique<Request>(&document)));
    const std::string url = test::HttpFixtureServer::staticFiles().url("/capture/colours.html");
    request.setHost(fromUtf8(url.substr(7, url.find('/', 7) - 7)));
    request.setPath(L"/capture/colours.html");
    const struct {
        const char* file;
        bool label;
    } shots[] = { { "labelled.png", true }, { "plain.png", false } };
    for (const auto& s : shots) {
        auto& shot = static_cast<ScreenShot&>(*step->addItem(std::make_unique<ScreenShot>(&document)));
        shot.setLabel(L"Runner picture");
        shot.setAddLabel(s.label);
        shot.setSaveToFile(true);
        shot.setFileName(home.file(s.file).wstring());
    }
    const std::string script = home.file("pictures.ox").string();
    ASSERT_TRUE(document.onSaveDocument(fromUtf8(script)));

    const ProgramRun run = start({ "-e", "MSHTML", "-i", "1", script }, {},
        { "HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + home.file("config").string(),
            "XDG_DATA_HOME=" + home.file("data").string() });
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const screen::Picture labelled = readPicture(home.file("labelled.png"));
    const screen::Picture plain = readPicture(home.file("plain.png"));
    ASSERT_FALSE(labelled.isNull()) << run.out << run.err;
    ASSERT_FALSE(plain.isNull()) << run.out << run.err;
    EXPECT_EQ(labelled.width(), plain.width());
    EXPECT_EQ(darkInLabelLine(plain), 0);
    EXPECT_GT(darkInLabelLine(labelled), 100) << "no label was drawn";
    // Qt's remarks go to the log, never to the console.
    EXPECT_EQ(run.err.find("QStandardPaths"), std::string::npos) << run.err;
}

} // namespace ostrel::runner
