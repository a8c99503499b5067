// A save item that mails, played from the real main window's tree popup against an SMTP server on
// loopback: the server setting names the port the server listens on.
#include "tests/ui/support/WindowTestSupport.h"
#include "tests/ui/shell/TreePopupSupport.h"

#include "app/items/save/SaveItem.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "base/Text.h"
#include "core/engine/ResponseError.h"
#include "core/engine/Step.h"
#include "tests/support/SmtpSink.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// The playback warnings the item recorded under itself, oldest first.
std::vector<std::wstring> warningsOf(const ScriptItem& item)
{
    std::vector<std::wstring> texts;
    const std::function<void(const ScriptItem&)> walk = [&](const ScriptItem& under) {
        for (const auto& child : under.getSubItems()) {
            if (const auto* error = dynamic_cast<const ResponseError*>(child.get()))
                texts.push_back(error->getDescription());
            walk(*child);
        }
    };
    walk(item);
    return texts;
}

} // namespace

TEST(SaveItemMail, APlayedSaveItemMailsThroughTheServerAndPortOfTheSetting)
{
    SmtpSink sink;
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    COstrelDoc& document = frame.document();
    const std::wstring port = std::to_wstring(sink.port());
    env.preferences->setString(L"SMTP From Address", L"runner@example.test");
    env.preferences->setString(L"SMTP Display Name", L"Ostrel Runner");
    // The "SMTP Port" setting stays at its default: the port comes from the server setting alone.
    document.defineVariable(L"greeting", L"hello from the window");
    ScriptItem& step = *document.getRoot().addItem(std::make_unique<Step>(&document, L"Report"));
    auto& save = static_cast<SaveItem&>(*step.addItem(std::make_unique<SaveItem>(&document)));
    save.setWriterClass(L"VariableWriter");
    save.setVariableExpression(L"${greeting}");
    save.setSendType(SaveItem::SEND_EMAIL);
    save.setEmailTo(L"qa@example.test");

    // What the server setting names and, when nothing is sent, what the failure says.
    static constexpr std::wstring_view NOT_AN_ADDRESS = L"is not a host name or address with an optional port";
    struct Case {
        const char* name;
        std::wstring server;
        bool sent;
        bool badAddress = false;
    };
    const Case cases[] = {
        { "host and port", L"127.0.0.1:" + port, true },
        { "blanks around", L"  127.0.0.1:" + port + L" ", true },
        { "a port that is no number", L"127.0.0.1:smtp", false, true },
        { "a port out of range", L"127.0.0.1:70000", false, true },
        { "a path after the host", L"127.0.0.1/x:" + port, false, true },
        // Read as IPv6 loopback and tried there: the server listens on IPv4 only.
        { "an IPv6 address in brackets", L"[::1]:" + port, false, false },
    };
    int mails = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(env.preferences->setString(L"SMTP Server", c.server));
        save.setEmailSubject(fromUtf8(c.name));
        const std::size_t warned = warningsOf(save).size();
        ASSERT_TRUE(choosePopupEntry(frame, save, ItemHandler::COMMAND_PLAY));
        if (c.sent) {
            ++mails;
            ASSERT_TRUE(waitUntil([&] { return sink.count() == mails; }, 10s));
            const nlohmann::json mail = sink.mail(mails);
            EXPECT_EQ(mail["rcpt_tos"], (nlohmann::json { "qa@example.test" }));
            EXPECT_EQ(mail["subject"], c.name);
            EXPECT_EQ(mail["from"], "Ostrel Runner <runner@example.test>");
            EXPECT_NE(mail["message"]["text"].get<std::string>().find("hello from the window"), std::string::npos)
                << mail.dump();
            EXPECT_TRUE(waitUntil([&] { return !document.getEngine().isPlaying(); }, 10s));
            EXPECT_EQ(warningsOf(save).size(), warned) << toUtf8(warningsOf(save).back());
            continue;
        }
        // The failure is recorded as the item's playback warning; nothing reaches the server.
        ASSERT_TRUE(waitUntil([&] { return warningsOf(save).size() > warned; }, 15s));
        const std::wstring shown = warningsOf(save).back();
        EXPECT_TRUE(shown.starts_with(L"Error occurred while sending email: ")) << toUtf8(shown);
        EXPECT_EQ(shown.find(NOT_AN_ADDRESS) != std::wstring::npos, c.badAddress) << toUtf8(shown);
        EXPECT_TRUE(waitUntil([&] { return !document.getEngine().isPlaying(); }, 10s));
        EXPECT_EQ(sink.count(), mails);
    }
}
