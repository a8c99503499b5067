// The ostrun program takes screen shots of the off-screen engine's page with their label drawn in
// the system's fonts, though it has no window system.
#include "app/items/capture/ScreenShot.h"
#include "app/items/checks/Assertion.h"
#include "app/items/http/Request.h"
#include "app/loadtest/LoadTestRunDriver.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "base/Text.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "platform/screen/Picture.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <span>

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

OSTREL_TEST_LABEL(RunnerPictures, browser);

// Pictures are saved whether or not the script needs fonts: a script without labels runs without
// the windowless GUI application, which the runner makes only for labels.
TEST(RunnerPictures, ScreenShotsOfTheOffScreenEngineCarryTheirLabel)
{
    struct Shot {
        const char* file;
        bool label;
    };
    const Shot labelledAndPlain[] = { { "labelled.png", true }, { "plain.png", false } };
    const Shot plainOnly[] = { { "alone.png", false } };
    for (const std::span<const Shot> shots :
        { std::span<const Shot>(labelledAndPlain), std::span<const Shot>(plainOnly) }) {
        SCOPED_TRACE(shots.size());
        test::TempDir home;
        COstrelDoc document;
        auto* step = static_cast<Step*>(document.getScript()->addItem(std::make_unique<Step>(&document, L"pictures")));
        auto& request = static_cast<Request&>(*step->addItem(std::make_unique<Request>(&document)));
        const std::string url = test::HttpFixtureServer::staticFiles().url("/capture/colours.html");
        request.setHost(fromUtf8(url.substr(7, url.find('/', 7) - 7)));
        request.setPath(L"/capture/colours.html");
        for (const auto& s : shots) {
            auto& shot = static_cast<ScreenShot&>(*step->addItem(std::make_unique<ScreenShot>(&document)));
            shot.setLabel(L"Runner picture");
            shot.setAddLabel(s.label);
            shot.setSaveToFile(true);
            shot.setFileName(home.file(s.file).wstring());
        }
        const std::string script = home.file("pictures.ox").string();
        ASSERT_TRUE(document.file().onSaveDocument(fromUtf8(script)));

        const ProgramRun run = start({ "-e", "MSHTML", "-i", "1", script }, {},
            { "HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + home.file("config").string(),
                "XDG_DATA_HOME=" + home.file("data").string() });
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        std::optional<int> width;
        for (const auto& s : shots) {
            const screen::Picture picture = readPicture(home.file(s.file));
            ASSERT_FALSE(picture.isNull()) << s.file << run.out << run.err;
            if (width) {
                EXPECT_EQ(picture.width(), *width);
            }
            width = picture.width();
            if (s.label) {
                EXPECT_GT(darkInLabelLine(picture), 100) << "no label was drawn";
            } else {
                EXPECT_EQ(darkInLabelLine(picture), 0) << s.file;
            }
        }
        // Qt's remarks go to the log, never to the console.
        EXPECT_EQ(run.err.find("QStandardPaths"), std::string::npos) << run.err;
    }
}

// The runner makes its windowless GUI application (costly at every start of it and of every
// worker process) only for a script with an item that draws a label on a picture, wherever the
// item stands in the tree.
TEST(RunnerLabels, OnlyScriptsThatLabelPicturesDrawLabels)
{
    enum class Kind { Request, LabelledShot, PlainShot, CapturingAssertion, PlainAssertion };
    const struct {
        std::vector<Kind> items;
        bool drawsLabels;
    } cases[] = {
        { { Kind::Request }, false },
        { { Kind::Request, Kind::PlainShot, Kind::PlainAssertion }, false },
        { { Kind::Request, Kind::PlainShot, Kind::LabelledShot }, true },
        { { Kind::Request, Kind::CapturingAssertion }, true },
    };
    const test::TempDir dir;
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& example = cases[index];
        SCOPED_TRACE(index);
        const std::filesystem::path file = dir.file("labels.ox");
        {
            COstrelDoc document;
            auto& step
                = static_cast<Step&>(*document.getScript()->addItem(std::make_unique<Step>(&document, L"pictures")));
            for (const Kind kind : example.items) {
                switch (kind) {
                case Kind::Request:
                    step.addItem(std::make_unique<Request>(&document));
                    break;
                case Kind::LabelledShot:
                case Kind::PlainShot: {
                    auto shot = std::make_unique<ScreenShot>(&document);
                    shot->setAddLabel(kind == Kind::LabelledShot);
                    step.addItem(std::move(shot));
                    break;
                }
                case Kind::CapturingAssertion:
                case Kind::PlainAssertion: {
                    auto assertion = std::make_unique<Assertion>(&document);
                    assertion->setCaptureScreenShot(kind == Kind::CapturingAssertion);
                    step.addItem(std::move(assertion));
                    break;
                }
                }
            }
            ASSERT_TRUE(document.file().onSaveDocument(file.wstring()));
        }
        LoadTestRunDriver driver;
        ASSERT_EQ(driver.load(file), std::nullopt);
        EXPECT_EQ(driver.drawsLabels(), example.drawsLabels);
    }
}

} // namespace ostrel::runner
