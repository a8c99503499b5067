// Add Variable Setter for Selection in the main window: the tester records the token site's edit
// page (tests/fixtures/servers/form_token.py) in the view, selects the per-visit key shown on
// it, and lets the window make a setter for it; the setter then takes the fresh key of each later
// visit, so the recorded form posts a key the site accepts.
#include "ui/browser/BrowserBarDlg.h"
#include "ui/browser/CBrowserView.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/MainFrame.h"
#include "ui/toolkit/CBasePropertyPage.h"
#include "ui/toolkit/CResizablePropertySheet.h"
#include "ui/toolkit/CUrlCombo.h"
#include "ui/toolkit/PageFields.h"

#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/variables/VariableSetter.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/SelectionSetterCommand.h"
#include "base/Text.h"
#include "core/engine/EngineStates.h"
#include "core/engine/Step.h"
#include "core/model/Variable.h"
#include "platform/http/HttpClient.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// Owns a running fixture server for as long as the object lives. The server hands out a key for
// each visit to the edit page and judges the keys posted back, so its counters tell what really
// reached it.
class TokenSite {
public:
    TokenSite()
        : m_server(fixturesDir() / "servers" / "form_token.py", {})
    {
    }
    [[nodiscard]] std::wstring host() const { return L"127.0.0.1:" + std::to_wstring(m_server.port()); }
    [[nodiscard]] std::string url(std::string_view path) const { return m_server.url(path); }
    // Asks the server with a client of its own, past the view and the document, so the check does
    // not depend on the code under test.
    [[nodiscard]] std::string stats() const
    {
        http::HttpClient client;
        http::HttpRequest request;
        request.url = m_server.url("/stats");
        return client.send(request).body;
    }

private:
    HttpFixtureServer m_server;
};

// Gives an empty string while no element has the id key or the script yields no value, so it can
// be polled while a page is still loading.
std::wstring shownKey(CBrowserView& view)
{
    return view.evaluateText({}, L"(document.getElementById('key') || {}).textContent || ''").value_or(L"");
}

// Selects the text of the element with that id, as the tester's drag would.
void selectElement(CBrowserView& view, const std::wstring& id)
{
    // The element must exist, because selectNodeContents throws on null, and the id must hold no
    // single quote, because it is pasted into the script. Earlier ranges are dropped first so that
    // the new one is the whole selection.
    static_cast<void>(view.evaluate({},
        L"(() => { const r = document.createRange(); r.selectNodeContents(document.getElementById('" + id
            + L"')); const s = window.getSelection(); s.removeAllRanges(); s.addRange(r); return true; })()"));
}

// Looks at direct children only and keeps their order. The pointers are borrowed: the step still
// owns the items.
template <typename Item> std::vector<Item*> selectionItemsOf(Step& step)
{
    std::vector<Item*> found;
    for (const auto& child : step.getSubItems())
        if (auto* item = dynamic_cast<Item*>(child.get()))
            found.push_back(item);
    return found;
}

} // namespace

OSTREL_TEST_LABEL(MainFrameSelection, browser);

TEST(MainFrameSelection, ASelectedKeyBecomesASetterThatTakesEachVisitsKeyOnReplay)
{
    TokenSite site;
    FrameEnvironment env;
    env.frame->show();
    COstrelDoc& document = env.frame->document();
    ASSERT_TRUE(document.getEngine().isRecording());
    CBrowserView& view = env.frame->browserView();
    QAction* command = env.frame->action(commands::ADD_VARIABLE_SETTER_FOR_SELECTION);
    ASSERT_NE(command, nullptr);
    env.frame->updateCommands();
    EXPECT_TRUE(command->isEnabled());

    // The tester browses to the edit page while recording.
    QLineEdit& address = *env.frame->browserBar().getCombo().lineEdit();
    // Emptied first, since the typed keys would otherwise join the text already there.
    address.clear();
    QTest::keyClicks(&address, QString::fromStdString(site.url("/edit")));
    QTest::keyClick(&address, Qt::Key_Return);
    Step* step = nullptr;
    // The page and its recorded request can arrive in either order, so both are awaited. The 24
    // characters show that the key is complete, and the last pass leaves in step the recording
    // step used from here on.
    ASSERT_TRUE(waitUntil(
        [&] {
            step = document.play().getCurrentStep();
            return step && !selectionItemsOf<Request>(*step).empty() && shownKey(view).size() == 24;
        },
        PAGE_DEADLINE))
        << "the edit page was not recorded";
    // Kept now because the replay loads the page again and replaces this key with another.
    const std::wstring recordedKey = shownKey(view);

    // Cancel leaves neither setter nor variable behind.
    selectElement(view, L"key");
    // The handler has to be in place before the command runs, because the command returns only
    // once the dialog is closed.
    whenModalShown([](QWidget& modal) { static_cast<QDialog&>(modal).reject(); });
    env.frame->runCommand(commands::ADD_VARIABLE_SETTER_FOR_SELECTION);
    EXPECT_TRUE(selectionItemsOf<VariableSetter>(*step).empty());
    EXPECT_EQ(document.getVariable(std::wstring(SelectionSetterCommand::NEW_VARIABLE_NAME)), nullptr);

    // OK, after naming the variable in the setter's page.
    selectElement(view, L"key");
    QString shownExpression;
    bool regexChosen = false;
    // What the page shows is copied into locals, to be compared with the finished setter after the
    // command has returned.
    whenModalShown([&](QWidget& modal) {
        auto& sheet = static_cast<CResizablePropertySheet&>(modal);
        shownExpression = sheet.findChild<QLineEdit*>(idcName(1099))->text();
        regexChosen = sheet.findChild<QRadioButton*>(idcName(1104))->isChecked();
        auto* variable = sheet.findChild<QComboBox*>(idcName(1102));
        EXPECT_EQ(variable->currentText(), QStringLiteral("New Variable"));
        // The new name must be typed before the sheet is accepted. The parameter ${token} further
        // down refers to it.
        variable->setEditText(QStringLiteral("token"));
        sheet.accept();
    });
    env.frame->runCommand(commands::ADD_VARIABLE_SETTER_FOR_SELECTION);
    const auto setters = selectionItemsOf<VariableSetter>(*step);
    ASSERT_EQ(setters.size(), 1u);
    VariableSetter& setter = *setters.front();
    EXPECT_EQ(step->getSubItems().back().get(), &setter) << "appended to the recording step";
    EXPECT_EQ(setter.getType(), VariableSetter::TYPE_REGEX);
    EXPECT_EQ(setter.getVariableName(), L"token");
    EXPECT_EQ(setter.getSourceType(), VariableSetter::SOURCE_ORIGINAL);
    // The expression has to fit more than the recorded key, because the replay must capture a
    // different one with it.
    EXPECT_EQ(setter.getRegex(), VariableSetter::regexFromSelection(recordedKey));
    EXPECT_EQ(shownExpression.toStdWString(), setter.getRegex());
    EXPECT_TRUE(regexChosen);
    const std::shared_ptr<Variable> token = document.getVariable(L"token");
    ASSERT_NE(token, nullptr);
    // The variable already holds the recorded key before anything has been replayed.
    EXPECT_EQ(token->getValue(), recordedKey);
    EXPECT_TRUE(token->getAutoLink());
    EXPECT_TRUE(env.messages->shown.empty());

    // The tester posts the form with the variable, stops recording and plays it all again.
    auto& post = static_cast<Request&>(*step->addItem(std::make_unique<Request>(&document)));
    post.setProtocol(L"http");
    post.setHost(site.host());
    post.setPath(L"/submit");
    post.setDefaultMethod(Request::METHOD_POST);
    // The value is a reference, not the key itself, so the post carries whatever the setter stored
    // during the same play.
    post.addItem(std::make_unique<Parameter>(&document, L"token", L"${token}", true, Request::METHOD_POST));
    post.addItem(std::make_unique<Parameter>(&document, L"item", L"book", true, Request::METHOD_POST));
    document.getEngine().getCurrentState().stop();
    ASSERT_FALSE(document.getEngine().isRecording());
    // Counted after recording has ended. The same count after the play shows that the replay added
    // no items to the step.
    const std::size_t recordedItems = step->getSubItems().size();
    env.frame->runCommand(commands::PLAY_ALL);
    // Twice the deadline of one page, since the play loads two: the edit page and the answer to
    // the post.
    ASSERT_TRUE(waitUntil([&] { return !document.getEngine().isPlaying(); }, PAGE_DEADLINE * 2)) << "play did not end";

    const std::wstring playedKey = document.getVariable(L"token")->getValue();
    EXPECT_EQ(playedKey.size(), 24u);
    EXPECT_NE(playedKey, recordedKey) << "the replay's visit has a key of its own";
    EXPECT_NE(pageText(view).find("order accepted " + toUtf8(playedKey)), std::string::npos) << pageText(view);
    // Two keys were issued, one to the recorded visit and one to the replayed visit. Only the
    // replay posted, so one is accepted, and a stale recorded key would have shown up under
    // rejected.
    EXPECT_EQ(site.stats(), "issued 2 accepted 1 distinct 1 rejected 0\n");
    EXPECT_EQ(step->getSubItems().size(), recordedItems);
}

// The characters beside a selection go into its expression as themselves, whatever they are.
TEST(MainFrameSelection, ContextCharactersAreTakenLiterally)
{
    EXPECT_EQ(SelectionSetterCommand::contextCharacter(L'a'), L"a");
    EXPECT_EQ(SelectionSetterCommand::contextCharacter(L' '), L" ");
    // Each character with a meaning in regular expressions gets one backslash before it, so a dot
    // becomes \. and matches only a dot.
    for (const wchar_t special : std::wstring_view(L"?.*\\^$+()[]{}|"))
        EXPECT_EQ(SelectionSetterCommand::contextCharacter(special), (std::wstring { L'\\', special }));
}
