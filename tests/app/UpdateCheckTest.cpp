// The update server's version page is outside data: only a leading number within the first bytes
// counts, and a page that is too short, or starts with anything else, is refused.
#include "app/shell/UpdateCheck.h"

#include "base/GenericException.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ostrel;

TEST(UpdateCheck, VersionPageGivesItsLeadingNumberOrIsRefused)
{
    struct Case {
        std::string answer;
        std::optional<long long> code;
    };
    std::string padded(511, ' ');
    padded += "30121";
    const std::string nines(600, '9');
    const std::vector<Case> cases {
        { "30121", 30121 },
        { "  +30120\r\n<html>", 30120 },
        { "-5000", -5000 },
        { "1234", std::nullopt }, // fewer than five bytes
        { "<html>30121</html>", std::nullopt },
        { padded, std::nullopt }, // past the bytes read
        { "3555555555555555555520~1", 1LL << 62 }, // far too large: saturates, never overflows
        { nines, 1LL << 62 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.substr(0, 30));
        if (c.code) {
            EXPECT_EQ(updates::parseVersionAnswer(c.answer), *c.code);
        } else {
            EXPECT_THROW(static_cast<void>(updates::parseVersionAnswer(c.answer)), GenericException);
        }
    }
}

TEST(UpdateCheck, ServerMustBeAnHttpAddress)
{
    EXPECT_EQ(updates::serverUrl(L"http://127.0.0.1:8080/", updates::VERSION_PATH), "http://127.0.0.1:8080/latest.php");
    EXPECT_EQ(updates::serverUrl(L"https://updates.test", updates::PING_PATH), "https://updates.test/ping");
    for (const wchar_t* refused : { L"", L"file:///etc/passwd", L"ftp://host", L"host.test" }) {
        SCOPED_TRACE(testing::Message() << refused);
        EXPECT_THROW(static_cast<void>(updates::serverUrl(refused, updates::VERSION_PATH)), GenericException);
    }
}
