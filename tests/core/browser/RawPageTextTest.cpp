/*
 * Tests the scanning of raw page text for frame tags, for the parts of an anchor and for the links
 * of a page. Frame cases use narrow strings, anchor and link cases wide ones. The link test builds
 * on the anchor parts: the text becomes the key, and the address is qualified against the page's
 * own before it is stored with the target.
 */
#include "core/browser/RawPageText.h"
#include "base/Text.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(RawPageText, FrameTagsWithNamesInPageOrderUpToTheFirstZeroByte)
{
    // The page mixes quote styles, a line break inside a tag and spaces around the equals sign.
    // The frame with an unquoted src is not reported, nor is the one after the zero byte.
    const std::string page = "<html><FRAMESET><FRAME NAME='top' src=\"a.html\">\n<iframe\n src=\"b.html\" "
                             "id=x name = \"lower\" ></iframe><frame src=unquoted.html>"
        + std::string(1, '\0') + "<frame src=\"hidden.html\">";
    const auto tags = RawPageText::findFrameTags(page);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].source, "a.html");
    EXPECT_EQ(tags[0].name, "top");
    // "<i*frame" also starts at "<FRAMESET": the tag then runs from there.
    EXPECT_EQ(tags[0].tag, "<FRAMESET><FRAME NAME='top' src=\"a.html\">");
    EXPECT_EQ(tags[1].source, "b.html");
    EXPECT_EQ(tags[1].name, "lower");
    EXPECT_EQ(RawPageText::frameTagName("<frame src=\"x\">"), "");

    // Pages with no frame at all, and a frame spelt in capitals alone.
    EXPECT_TRUE(RawPageText::findFrameTags("<html><body><p>no frames src=\"x.html\"</p></body></html>").empty());
    EXPECT_TRUE(RawPageText::findFrameTags("").empty());
    const auto upper = RawPageText::findFrameTags("<BODY><IFRAME SRC=\"c.html\"></IFRAME>");
    ASSERT_EQ(upper.size(), 1u);
    EXPECT_EQ(upper[0].source, "c.html");
}

TEST(RawPageText, AnchorParts)
{
    // A missing href or text is nullopt, but a missing target is an empty string. The text is also
    // nullopt when the anchor is empty or opens with a nested tag.
    struct Case {
        std::wstring anchor;
        std::optional<std::wstring> href;
        std::optional<std::wstring> text;
        std::wstring target;
    };
    const std::vector<Case> cases {
        { L"<a href=\"x.html\" target=\"_top\">Go</a>", L"x.html", L"Go", L"_top" },
        { L"<a href='y.html' target='main'>Two&nbsp;Words</a>", L"y.html", L"Two Words", L"main" },
        { L"<A HREF=plain.html TARGET=side>Tom &amp; Jerry</A>", L"plain.html", L"Tom & Jerry", L"side" },
        { L"<a href=\"empty.html\"></a>", L"empty.html", std::nullopt, L"" },
        { L"<a name=\"x\">No link</a>", std::nullopt, L"No link", L"" },
        { L"<a href=\"nested.html\"><b>bold</b></a>", L"nested.html", std::nullopt, L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.anchor));
        EXPECT_EQ(RawPageText::findHref(c.anchor), c.href);
        EXPECT_EQ(RawPageText::findLinkText(c.anchor), c.text);
        EXPECT_EQ(RawPageText::findTarget(c.anchor), c.target);
    }
}

TEST(RawPageText, CollectLinksKeepsTheFirstOfEachTextAndQualifiesAddresses)
{
    const std::wstring page = L"<body><a href=\"first.html\" target=\"_blank\">Same</a>\n"
                              L"<a href='second.html'>Same</a> <a href=\"/abs.html\">Other</a>"
                              L"<a href=\"notext.html\"></a></body>";
    const auto links = RawPageText::collectLinks(page, L"http://host:8080/dir/page.html");
    // Four anchors leave two links: the second "Same" loses to the first, and the anchor without
    // text has no key.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links.at(L"Same"), Link(L"http://host:8080/dir/first.html", L"_blank"));
    EXPECT_EQ(links.at(L"Other"), Link(L"http://host:8080/abs.html", L""));
}

} // namespace
} // namespace ostrel
