// Captured images in mailed reports: a save item that mails an HTML report and exports images sends
// each capture inside the mail, where the report's image reference finds it, through a real SMTP
// server on loopback.
#include "tests/app/ExportTestBase.h"

#include "app/shell/DocumentFile.h"
#include "app/items/capture/CaptureItem.h"
#include "app/items/capture/ScreenShot.h"
#include "app/items/save/SaveItem.h"
#include "platform/smtp/MailMessage.h"

#include "tests/support/SmtpSink.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace ostrel {
namespace {

class MailedReportImages : public test::ExportTestBase {
protected:
    void SetUp() override
    {
        ExportTestBase::SetUp();
        preferences.strings[L"SMTP Server"] = L"127.0.0.1";
        preferences.ints[L"SMTP Port"] = sink.port();
        preferences.strings[L"SMTP From Address"] = L"runner@example.test";
        preferences.strings[L"SMTP Display Name"] = L"Nightly";
        doc.file().setPathName(path("script.ol"));
    }

    const test::SmtpSink sink;
};

// The image parts of a parsed mail (at any depth) that carry the file name.
std::vector<nlohmann::json> partsNamed(const nlohmann::json& part, const std::string& fileName)
{
    std::vector<nlohmann::json> found;
    if (part.value("filename", nlohmann::json()) == fileName)
        found.push_back(part);
    if (part.contains("parts"))
        for (const nlohmann::json& child : part["parts"]) {
            std::vector<nlohmann::json> deeper = partsNamed(child, fileName);
            found.insert(found.end(), deeper.begin(), deeper.end());
        }
    return found;
}

std::string base64Of(const std::string& bytes)
{
    std::string text = smtp::MailMessage::encodeBase64Lines(bytes);
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

// The detail and the review report, mailed with their images exported, show the reviewed capture
// inline: the HTML's reference is a content id whose part holds the capture's PNG, and the image
// comes once (not again as an attachment). Without the export the mail carries no image. Neither
// the written report nor its image folder stays in the temporary folder.
TEST_F(MailedReportImages, MailedHtmlReportsCarryTheCapturedImagesInline)
{
    auto& review = static_cast<ManualReviewItem&>(*doc.getRoot().addItem(std::make_unique<ManualReviewItem>(&doc)));
    const std::vector<std::uint32_t> pixels(8 * 6, 0xff00c000U);
    auto& capture = static_cast<CaptureItem&>(
        *review.addItem(std::make_unique<CaptureItem>(&doc, screen::Picture(8, 6, pixels))));
    capture.getSummary().review();
    const std::optional<FolderImage::NamedImage> png = capture.namedImage();
    ASSERT_TRUE(png.has_value());
    const std::string image = "ostrel-" + std::to_string(capture.getId()) + ".png";
    ASSERT_EQ(png->fileName, image);

    const struct {
        const char* writer;
        bool exportImages;
    } cases[] = {
        { "ReportWriter", true },
        { "ReviewReportWriter", true },
        { "ReportWriter", false },
    };
    int mails = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.writer) + (c.exportImages ? " exporting images" : " without images"));
        auto saving = std::make_unique<SaveItem>(&doc);
        saving->setWriterClass(fromUtf8(c.writer));
        saving->setSendType(SaveItem::SEND_EMAIL);
        saving->setEmailTo(L"qa@example.test");
        saving->setEmailSubject(L"Review");
        saving->setExportImages(c.exportImages);
        EXPECT_TRUE(saving->execute());
        const nlohmann::json message = sink.mail(++mails)["message"];
        EXPECT_EQ(message["content_type"], "multipart/related");
        EXPECT_TRUE(message["defects"].empty());
        ASSERT_FALSE(message["parts"].empty());
        const std::string html = message["parts"][0]["text"];
        const std::vector<nlohmann::json> images = partsNamed(message, image);
        EXPECT_TRUE(std::filesystem::is_empty(m_tmp.path())) << "the mail's files are gone";
        if (!c.exportImages) {
            EXPECT_EQ(html.find(image), std::string::npos) << html;
            EXPECT_TRUE(images.empty());
            continue;
        }
        const std::size_t from = html.find("src=\"cid:");
        ASSERT_NE(from, std::string::npos) << html;
        const std::string contentId = html.substr(from + 9, html.find('"', from + 9) - from - 9);
        EXPECT_TRUE(contentId.ends_with("/" + image)) << contentId;
        ASSERT_EQ(images.size(), 1u) << "the capture comes once";
        EXPECT_EQ(images[0]["content_id"], "<" + contentId + ">");
        EXPECT_EQ(images[0]["content_type"], "image/png");
        EXPECT_EQ(images[0]["base64"], base64Of(png->png)) << "the part holds the capture's picture";
    }
}

} // namespace
} // namespace ostrel
