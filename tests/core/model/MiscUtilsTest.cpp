/*
 * Checks how stored messages are formatted, shown or suppressed, and how version codes, error
 * texts and XML characters are handled. The message tests install a RecordingPresenter in place of
 * a real display and read back what reached it, or capture the log when nothing should be shown.
 * Silent flag, presenter and program strings are process-wide, so a MessageStateGuard at the top
 * of each message test resets them on exit.
 */
#include "core/model/MiscUtils.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/StringTable.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace ostrel;
using test::LogCapture;

namespace {

// Answers at once with a fixed button code and keeps each text, so a test can tell whether an
// answer came from the presenter.
class RecordingPresenter : public MessagePresenter {
public:
    explicit RecordingPresenter(int answer)
        : m_answer(answer)
    {
    }
    int show(const std::wstring& text, unsigned long style) override
    {
        shown.push_back(text);
        lastStyle = style;
        return m_answer;
    }
    std::vector<std::wstring> shown;
    // Holds the style of the latest call only, unlike the texts.
    unsigned long lastStyle = 0;

private:
    int m_answer;
};

// Restores the process-wide message state whatever a test does.
struct MessageStateGuard {
    // Runs on a failed ASSERT too, since that returns from the test and unwinds its scope.
    ~MessageStateGuard()
    {
        MiscUtils::isSilent = false;
        MiscUtils::setMessagePresenter(nullptr);
        StringTable::setProgramStrings({});
    }
};

} // namespace

TEST(MiscUtilsMessages, SilentRunsLogTheFormattedTextAndAnswerOk)
{
    MessageStateGuard guard;
    // IDNO differs from the IDOK expected below, so an answer taken from the presenter would fail
    // the test.
    auto presenter = std::make_shared<RecordingPresenter>(IDNO);
    MiscUtils::setMessagePresenter(presenter);
    MiscUtils::isSilent = true;
    LogCapture capture("Suppressed Message");
    EXPECT_EQ(MiscUtils::showStoredMessage(1228, MessageStyle::YES_NO | MessageStyle::ICON_QUESTION, L"http://h/p.opz"),
        IDOK);
    EXPECT_EQ(MiscUtils::showStoredMessage(1004, MessageStyle::OK_CANCEL, 16452), IDOK);
    EXPECT_TRUE(presenter->shown.empty()); // nothing reaches the display
    const std::string log = capture.text();
    EXPECT_NE(
        log.find("ERROR You are downloading a Ostrel Plugin from:\r\n\r\nhttp://h/p.opz\r\n\r\n"), std::string::npos)
        << log;
    EXPECT_NE(
        log.find("ERROR Ostrel was unable to open a connection on it's configured port 16452."), std::string::npos)
        << log;
}

TEST(MiscUtilsMessages, ShownThroughThePresenterWithProgramStringsFirst)
{
    MessageStateGuard guard;
    auto presenter = std::make_shared<RecordingPresenter>(IDYES);
    MiscUtils::setMessagePresenter(presenter);
    // Text 1007 replaces the stored one and 20 comes from the program alone, while 1006 is left
    // out and so falls back to the stored text. In text 20, "%d%%" with 5 gives "5%".
    StringTable::setProgramStrings({ { 1007, L"Program text %s" }, { 20, L"Only the program has %d%%" } });
    EXPECT_EQ(MiscUtils::showStoredMessage(1007, MessageStyle::YES_NO | MessageStyle::ICON_WARNING, L"Main"), IDYES);
    EXPECT_EQ(MiscUtils::showStoredMessage(20, MessageStyle::OK, 5), IDYES);
    EXPECT_EQ(
        MiscUtils::showStoredMessage(1006, MessageStyle::OK_CANCEL | MessageStyle::ICON_ERROR, L"/t/x.oxt"), IDYES);
    ASSERT_EQ(presenter->shown.size(), 3u);
    EXPECT_EQ(presenter->shown[0], L"Program text Main");
    EXPECT_EQ(presenter->shown[1], L"Only the program has 5%");
    EXPECT_EQ(presenter->shown[2].rfind(L"The following external tool or template could not be found on your "
                                        L"computer:\r\n\r\n/t/x.oxt\r\n\r\nYou can continue",
                  0),
        0u);
    EXPECT_EQ(presenter->lastStyle, MessageStyle::OK_CANCEL | MessageStyle::ICON_ERROR);

    // Without a presenter nothing can block: the message is logged and answered OK.
    MiscUtils::setMessagePresenter(nullptr);
    LogCapture capture("Suppressed Message");
    EXPECT_EQ(MiscUtils::showStoredMessage(1007, MessageStyle::YES_NO, L"Gone"), IDOK);
    EXPECT_NE(capture.text().find("Program text Gone"), std::string::npos);
}

TEST(MiscUtils, VersionCodesErrorTextsAndXmlCharacters)
{
    struct Version {
        long code;
        const wchar_t* text;
    };
    // The code holds two decimal digits each for the last two parts, and the leading part is one
    // too high: 30120 splits into 3, 1 and 20 and reads 2.1.20.
    for (const Version& v :
        { Version { 30120, L"2.1.20" }, Version { 20103, L"1.1.3" }, Version { 10000, L"0.0.0" } }) {
        SCOPED_TRACE(v.code);
        EXPECT_EQ(MiscUtils::versionCodeToString(v.code), v.text);
    }

    EXPECT_EQ(MiscUtils::getErrorMessage(GenericException(L"Disk %s full", L"/x")), L"Disk /x full");
    // The bytes C3 A9 are UTF-8 for U+00E9, so what() is decoded rather than widened byte by byte.
    EXPECT_EQ(MiscUtils::getErrorMessage(std::runtime_error("caf\xC3\xA9")), L"caf\u00e9");
    EXPECT_EQ(MiscUtils::getErrorMessage(std::runtime_error("")), L"Unknown error");

    EXPECT_FALSE(MiscUtils::containsIllegalXMLChars(L"a\tb\r\nc"));
    // The string check lets 0x0b and 0x0c pass, although isIllegalXMLChar below refuses both; the
    // two functions are not interchangeable.
    EXPECT_FALSE(MiscUtils::containsIllegalXMLChars(L"a\x0b\x0c"));
    EXPECT_TRUE(MiscUtils::containsIllegalXMLChars(L"esc\x1b"));
    // Built by count, because a literal holding just a null would convert to an empty string.
    EXPECT_TRUE(MiscUtils::containsIllegalXMLChars(std::wstring(1, L'\0')));
    for (wchar_t c : { L'\x0b', L'\x0c', L'\x1f', L'\0', L'\x08' })
        EXPECT_TRUE(MiscUtils::isIllegalXMLChar(c)) << static_cast<int>(c);
    for (wchar_t c : { L'\t', L'\n', L'\r', L' ', L'\u00e9' })
        EXPECT_FALSE(MiscUtils::isIllegalXMLChar(c)) << static_cast<int>(c);
}
