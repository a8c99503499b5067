/*
 * Checks the choices made at start-up and the texts that register the program with the desktop.
 * The settings tests each work on an ini file in a temporary folder of their own, so no stored
 * value passes from one to the next. The proxy is followed in two stages: file content to a
 * checked address, then address to the QNetworkProxy that Qt uses. The application proxy and the
 * install directory belong to the whole process, so the tests that set them also reset them. The
 * registration tests only examine returned strings and install nothing.
 */
#include "ui/shell/StartupSettings.h"

#include "app/browserhost/Recording.h"
#include "app/shell/DesktopRegistration.h"
#include "base/GenericException.h"
#include "core/model/MiscFolders.h"

#include "platform/settings/Settings.h"

#include "tests/ui/support/WindowTestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

TEST(Startup, FirstRunWritesItsDefaultsOnce)
{
    TempDir folder;
    settings::Settings settings(folder.file("Ostrel.ini"));
    EXPECT_TRUE(startup::writeFirstRunDefaults(settings, "/opt/ostrel"));
    EXPECT_EQ(settings.getString(L"Settings", L"Summary Style Sheet"), L"/opt/ostrel/xsl/summary.xsl");
    EXPECT_EQ(settings.getString(L"Settings", L"Start Page"), L"/opt/ostrel/html/start.html");
    EXPECT_EQ(settings.getInt(L"Version", L"VersionCode"), 30120);
    EXPECT_EQ(settings.getString(L"Installation", L"Path"), L"/opt/ostrel");
    // Nothing that would contact the network at start-up is switched on.
    EXPECT_FALSE(settings.contains(L"Settings", L"Ping"));
    // A value of the user's own replaces the default, so that a second call writing the defaults
    // again would be noticed: it must return false and leave this path alone.
    settings.setString(L"Settings", L"Summary Style Sheet", L"/home/me/mine.xsl");
    EXPECT_FALSE(startup::writeFirstRunDefaults(settings, "/opt/ostrel"));
    EXPECT_EQ(settings.getString(L"Settings", L"Summary Style Sheet"), L"/home/me/mine.xsl");
}

TEST(Startup, RecentFileCountIsClamped)
{
    TempDir folder;
    settings::Settings settings(folder.file("Ostrel.ini"));
    EXPECT_EQ(startup::recentFileCount(settings), 5); // absent
    // 0 and 30 are the ends of the accepted range and come back unchanged. One step outside, -1
    // and 31 give the default 5, not the nearer end.
    const std::pair<int, int> cases[] = { { 0, 0 }, { 30, 30 }, { -1, 5 }, { 31, 5 }, { 12, 12 } };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        settings.setInt(L"Settings", L"MRU Size", stored);
        EXPECT_EQ(startup::recentFileCount(settings), expected);
    }
}

TEST(Startup, ProxyFileIsReadAsOneAddressOnly)
{
    TempDir folder;
    struct Case {
        std::string content;
        std::optional<std::string> proxy;
    };
    // White space around the address is dropped, but a blank, line break or control character
    // inside it refuses the whole file; no usable first part is salvaged. The last content is one
    // byte over the size limit.
    const Case cases[] = {
        { "  proxy.local:3128 \r\n", "proxy.local:3128" },
        { "http://10.0.0.1:8080", "http://10.0.0.1:8080" },
        { "", std::nullopt },
        { " \n\t", std::nullopt },
        { "proxy:1 ; rm -rf ~", std::nullopt },
        { "proxy:1\nexport X=1", std::nullopt },
        { "proxy:1\x01", std::nullopt },
        { std::string(startup::MAX_PROXY_FILE_SIZE + 1, 'a'), std::nullopt },
    };
    const auto file = folder.file("proxy.conf");
    for (const Case& c : cases) {
        // Cut to 40 characters, as the oversized case would otherwise fill the trace.
        SCOPED_TRACE(c.content.substr(0, 40));
        writeFileBytes(file, c.content);
        // Declared anew for each case, so a message left by one cannot pass for the next one's. A
        // message must be given exactly when no address is, even for an empty file.
        std::wstring error;
        EXPECT_EQ(startup::readProxyConfigFile(file, error), c.proxy);
        EXPECT_EQ(error.empty(), c.proxy.has_value());
    }
    std::wstring error;
    EXPECT_EQ(startup::readProxyConfigFile(folder.file("missing.conf"), error), std::nullopt);
    EXPECT_FALSE(error.empty());
}

// The view's Chromium takes the same address as the application's proxy.
TEST(Startup, TheProxyAddressBecomesTheBrowserViewsProxy)
{
    // Without a scheme the address means an HTTP proxy, and without a port it gets 1080, as the
    // last row shows. A scheme selects the type and is not part of the host name.
    const struct {
        const char* address;
        QNetworkProxy::ProxyType type;
        const char* host;
        quint16 port;
    } cases[] = {
        { "proxy.local:3128", QNetworkProxy::HttpProxy, "proxy.local", 3128 },
        { "http://10.0.0.1:8080", QNetworkProxy::HttpProxy, "10.0.0.1", 8080 },
        { "socks5://127.0.0.1:9050", QNetworkProxy::Socks5Proxy, "127.0.0.1", 9050 },
        { "proxy.local", QNetworkProxy::HttpProxy, "proxy.local", 1080 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const QNetworkProxy proxy = startup::browserProxy(c.address);
        EXPECT_EQ(proxy.type(), c.type);
        EXPECT_EQ(proxy.hostName().toStdString(), c.host);
        EXPECT_EQ(proxy.port(), c.port);
    }
    // Later tests in this process would inherit the proxy set here. The checks up to the restoring
    // call are EXPECTs because a failing ASSERT would return before it.
    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    startup::applyBrowserProxy("proxy.local:3128");
    EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("proxy.local"));
    EXPECT_EQ(QNetworkProxy::applicationProxy().port(), 3128);
    QNetworkProxy::setApplicationProxy(before);
}

// The start page and the other pages installed with the program are shown, never recorded.
TEST(Startup, TheProgramsOwnPagesAreNeverRecorded)
{
    MiscUtils::setInstallDirectory(L"/opt/my ostrel+1");
    // The directory's blank and plus sign test the decoding: "%20" and a bare blank are the same,
    // "%2B" is a plus, and a bare "+" stays a plus. The "+10" directory begins with the same
    // characters as "+1", so a plain prefix comparison would wrongly accept it.
    const std::pair<const wchar_t*, bool> cases[] = {
        { L"about:blank", true },
        { L"file:///opt/my%20ostrel+1/html/start.html", true },
        { L"FILE:///opt/my ostrel+1/hlp/index.html", true },
        { L"file:///opt/my%20ostrel+10/html/start.html", false },
        { L"file:///opt/my%20ostrel%2B1/html/start.html", true },
        { L"file:///home/me/start.html", false },
        { L"http://127.0.0.1/opt/my%20ostrel+1/html/start.html", false },
    };
    for (const auto& [url, internal] : cases) {
        SCOPED_TRACE(toUtf8(url));
        EXPECT_EQ(Recording::isInternalPage(url), internal);
    }
    MiscUtils::setInstallDirectory(L"");
}

// The desktop's files for the program: the program's path reaches the two Exec lines intact
// whatever it holds, and a path no line can carry is refused.
namespace {

std::string desktopLineStarting(const std::string& text, const std::string& key)
{
    // The leading newline ties the key to the start of a line, so "Exec=" is not found inside
    // "TryExec="; a key on the text's very first line is not found either.
    const auto start = text.find("\n" + key);
    if (start == std::string::npos)
        return {};
    // In "A\nExec=x\n" start is 1 and end is 8, giving the 6 characters "Exec=x". On a last line
    // without a newline end is npos, and substr stops at the end of the text.
    const auto end = text.find('\n', start + 1);
    return text.substr(start + 1, end - start - 1);
}

} // namespace

TEST(DesktopRegistration, QuotesTheProgramPathForEachExecLine)
{
    struct Case {
        const char* program;
        const char* desktopExec;
        const char* busExec;
    };
    // The desktop entry escapes twice, for the quoted argument and then for the value: one
    // backslash in the path becomes two, then four, and "$" ends up behind two. The bus line uses
    // single quotes, where only an apostrophe needs care: the quote is closed, an escaped
    // apostrophe added and the quote opened again.
    const Case cases[] = {
        { "/opt/ostrel/bin/ostrel", "Exec=/opt/ostrel/bin/ostrel %F", "Exec='/opt/ostrel/bin/ostrel' -Automation" },
        { "/home/a b/ostrel", "Exec=\"/home/a b/ostrel\" %F", "Exec='/home/a b/ostrel' -Automation" },
        // "%" would be a field code, "$" expanded, "\" eaten by the value's own escapes.
        { "/x/100%/o$t", "Exec=\"/x/100%%/o\\\\$t\" %F", "Exec='/x/100%/o$t' -Automation" },
        { "/it's/a\\b", "Exec=\"/it's/a\\\\\\\\b\" %F", "Exec='/it'\\''s/a\\b' -Automation" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(desktopLineStarting(desktop::desktopEntryText(c.program), "Exec="), c.desktopExec);
        const std::string service = desktop::busServiceText(c.program);
        EXPECT_EQ(desktopLineStarting(service, "Exec="), c.busExec);
        EXPECT_EQ(desktopLineStarting(service, "Name="), std::string("Name=") + desktop::BUS_NAME);
    }
    // A line break in the path would end the Exec line early and leave the rest to be read as a
    // line of its own, so both functions throw instead of returning a text.
    for (const char* program : { "/a\nb/ostrel", "/a\tb/ostrel", "/a\rExec=/bin/sh" }) {
        EXPECT_THROW(static_cast<void>(desktop::desktopEntryText(program)), GenericException);
        EXPECT_THROW(static_cast<void>(desktop::busServiceText(program)), GenericException);
    }
}

TEST(DesktopRegistration, EntryOpensEveryScriptTypeTheDatabaseKnows)
{
    const std::string entry = desktop::desktopEntryText("/usr/bin/ostrel");
    const std::string types = desktop::mimeTypesText();
    // The list closes with a semicolon after its last type too.
    EXPECT_EQ(desktopLineStarting(entry, "MimeType="),
        std::string("MimeType=") + desktop::SCRIPT_TYPE + ";" + desktop::XML_SCRIPT_TYPE + ";" + desktop::TEMPLATE_TYPE
            + ";");
    for (const char* type : { desktop::SCRIPT_TYPE, desktop::XML_SCRIPT_TYPE, desktop::TEMPLATE_TYPE }) {
        SCOPED_TRACE(type);
        EXPECT_NE(types.find(std::string("<mime-type type=\"") + type + "\">"), std::string::npos);
    }
    // The closing quote is part of the search, so "*.oxt" cannot stand in for a lost "*.ox".
    for (const char* glob : { "\"*.ol\"", "\"*.ox\"", "\"*.oxt\"" })
        EXPECT_NE(types.find(std::string("<glob pattern=") + glob), std::string::npos) << glob;
}
