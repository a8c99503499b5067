// A tester's whole session in the program, driven as the tester drives it: keys, menus, tool bar
// buttons and the tree's popup menus of the real main window, typing and clicks in its browser
// view, against the signed-in site of tests/fixtures/servers/session_site.py. Record (request
// mode, then navigation mode), stop with F2, save, close and reopen; make the form's token a
// variable through the program; replay in the window, with ostrun and unattended with ostrel;
// a stale token fails.
#include "tests/support/TestLabels.h"
#include "tests/ui/shell/TesterWindow.h"

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view TOKEN_EXPRESSION = R"re(name="token" value="([0-9a-f]+)")re";

} // namespace

OSTREL_TEST_LABEL(TesterSession, browser);

// Request mode: every browse its own request in the order browsed, the posts' redirects under
// them; F2 stops; nothing of the recording is saved; the script comes back as it was.
TEST(TesterSession, RecordsTheWholeSessionStopsWithF2AndSavesOnlyTheScript)
{
    SessionSite site;
    Tester tester;
    tester.menu(commands::FILE_NEW);
    ASSERT_NE(tester.doc().play().getCurrentStep(), nullptr) << "a new script has no step to record into";
    if (!tester.engine().isRecording())
        tester.key(Qt::Key_F2);
    ASSERT_TRUE(tester.engine().isRecording()) << "F2 did not start recording";
    ASSERT_FALSE(tester.doc().record().isNavigationRecordMode());
    // The tester reads the start page a while before typing the first address: that time is the
    // tester's, not the first page's.
    constexpr int readingMs = 1500;
    QTest::qWait(readingMs);
    tester.browseTheSession(site);
    tester.key(Qt::Key_F2);
    ASSERT_TRUE(waitUntil([&] { return !tester.engine().isRecording(); }, SESSION_PAGE_WAIT))
        << "F2 did not stop recording";

    Step& step = *tester.doc().play().getCurrentStep();
    const std::vector<std::string> expected { "GET /login", "POST /login", "GET /edit", "POST /save", "GET /search",
        "GET /search", "GET /logout" };
    EXPECT_EQ(browsesOf(step), expected);
    const std::vector<Request*> requests = test::requestsOf(step);
    ASSERT_FALSE(requests.empty());
    const long firstPageMs = test::recordedTimeMs(*requests.front());
    EXPECT_GE(firstPageMs, 0) << "the typed address has no response time";
    EXPECT_LT(firstPageMs, readingMs) << "the typed address was timed from before the tester typed it";
    EXPECT_TRUE(descendantsOf<RecordingRequest>(tester.doc().getRoot()).empty());

    const std::filesystem::path file = tester.env.folder.path() / "session.ox";
    tester.env.chosenFile = file.wstring();
    tester.key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(std::filesystem::exists(file)) << "Ctrl+S wrote nothing";
    std::ifstream saved(file);
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("RecordingRequest"), std::string::npos);

    tester.menu(commands::FILE_NEW);
    tester.menu(commands::FILE_OPEN);
    ASSERT_EQ(tester.doc().getPathName(), file.wstring());
    const std::vector<Step*> steps = descendantsOf<Step>(tester.doc().getRoot());
    ASSERT_FALSE(steps.empty());
    std::vector<std::string> reopened;
    for (Step* each : steps)
        for (const std::string& browse : browsesOf(*each))
            reopened.push_back(browse);
    EXPECT_EQ(reopened, expected);
}

// Navigation mode, reached with Ctrl+Alt+N: the forms the tester filled become populators before
// the navigations that sent them, every browse its own item.
TEST(TesterSession, RecordsInNavigationModeReachedByItsKey)
{
    SessionSite site;
    Tester tester;
    ASSERT_NO_FATAL_FAILURE(tester.startRecordingNavigations());
    tester.browseTheSession(site);
    tester.toolButton(commands::RECORD);
    ASSERT_TRUE(waitUntil([&] { return !tester.engine().isRecording(); }, SESSION_PAGE_WAIT));
    Step& step = *tester.doc().play().getCurrentStep();
    EXPECT_EQ(descendantsOf<FormPopulator>(step).size(), 3U);
    EXPECT_GE(descendantsOf<Navigation>(step).size(), 5U);
    EXPECT_TRUE(descendantsOf<RecordingRequest>(tester.doc().getRoot()).empty());
}

// The recorded session made replayable through the program: a variable setter inserted before
// the save takes the form's token, the save's token parameter uses it. Then the edit is applied
// again by every way of playing: F5, Rewind and Play, the step's and the suite's Play, ostrun and
// the unattended program; with the setter deleted the stale token fails the run.
TEST(TesterSession, ATokenMadeAVariableReplaysInTheWindowWithOstrunAndUnattended)
{
    SessionSite site;
    TempDir scripts; // outlives the recording window's own folder
    const std::filesystem::path file = [&] {
        Tester recorder;
        recorder.menu(commands::FILE_NEW);
        if (!recorder.engine().isRecording())
            recorder.key(Qt::Key_F2);
        recorder.browseTheSession(site);
        recorder.key(Qt::Key_F2);
        EXPECT_TRUE(waitUntil([&] { return !recorder.engine().isRecording(); }, SESSION_PAGE_WAIT));
        const std::filesystem::path path = scripts.path() / "session.ox";
        recorder.env.chosenFile = path.wstring();
        recorder.key(Qt::Key_S, Qt::ControlModifier);
        return path;
    }();
    ASSERT_TRUE(std::filesystem::exists(file));
    const int savedOnce = site.count("saves");
    ASSERT_EQ(savedOnce, 1) << site.stats();

    Tester tester;
    tester.env.chosenFile = file.wstring();
    tester.menu(commands::FILE_OPEN);
    Request* save = nullptr;
    for (Request* request : descendantsOf<Request>(tester.doc().getRoot()))
        if (request->isActive() && request->getPath(Request::Substitute::No) == L"/save")
            save = request;
    ASSERT_NE(save, nullptr);

    // Insert > Variable Setter on the save (it goes before it), then its page, opened from the
    // tree: the token by expression into the variable "token".
    tester.popupCommand(*save, QStringLiteral("Variable Setter..."));
    std::vector<VariableSetter*> setters = descendantsOf<VariableSetter>(tester.doc().getRoot());
    ASSERT_EQ(setters.size(), 1U);
    bool edited = false;
    whenModalShown([&edited](QWidget& sheet) {
        auto* variable = sheet.findChild<QComboBox*>(idcName(VariableSetterPropertiesDlg::VARIABLE_ID));
        auto* byExpression = sheet.findChild<QRadioButton*>(idcName(VariableSetterPropertiesDlg::TYPE_IDS[1]));
        auto* expression = sheet.findChild<QLineEdit*>(idcName(VariableSetterPropertiesDlg::REGEX_ID));
        ASSERT_TRUE(variable && byExpression && expression) << "not the setter's page";
        typeInto(*variable->lineEdit(), QStringLiteral("token"));
        QTest::mouseClick(byExpression, Qt::LeftButton);
        typeInto(*expression, QString::fromLatin1(TOKEN_EXPRESSION.data(), TOKEN_EXPRESSION.size()));
        edited = true;
        pressOk(sheet);
    });
    tester.openProperties(*setters[0]);
    ASSERT_TRUE(waitUntil([&] { return edited && !QApplication::activeModalWidget(); }, SESSION_PAGE_WAIT));
    EXPECT_EQ(setters[0]->getVariableName(), L"token");

    // The save's token parameter, through its page: the variable instead of the recorded value.
    Parameter* token = nullptr;
    for (Parameter* parameter : descendantsOf<Parameter>(*save))
        if (parameter->getName() == L"token")
            token = parameter;
    ASSERT_NE(token, nullptr);
    edited = false;
    whenModalShown([&edited](QWidget& sheet) {
        auto* value = sheet.findChild<QLineEdit*>(idcName(1002));
        ASSERT_NE(value, nullptr) << "not the parameter's page";
        typeInto(*value, QStringLiteral("${token}"));
        edited = true;
        pressOk(sheet);
    });
    tester.openProperties(*token);
    ASSERT_TRUE(waitUntil([&] { return edited && !QApplication::activeModalWidget(); }, SESSION_PAGE_WAIT));
    EXPECT_EQ(token->getValue(), L"${token}");
    tester.key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_NE(readFileBytes(file).find("VariableSetter"), std::string::npos) << "Ctrl+S did not save the setter";

    const auto playsTheEdit = [&](const char* how, const std::function<void()>& play) {
        SCOPED_TRACE(how);
        const int before = site.count("saves");
        play();
        ASSERT_TRUE(tester.playEnded()) << how << ": play did not end";
        EXPECT_EQ(site.count("saves"), before + 1) << how << ": " << site.stats();
        EXPECT_EQ(tester.frame().currentStatusText(), QStringLiteral("Idle"));
    };
    playsTheEdit("F5 from the start", [&] {
        tester.menu(commands::REWIND);
        tester.key(Qt::Key_F5);
    });
    playsTheEdit("Rewind and Play", [&] { tester.key(Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier); });
    playsTheEdit(
        "the step's Play", [&] { tester.popupCommand(*tester.doc().play().getCurrentStep(), QStringLiteral("Play")); });
    if (auto suites = descendantsOf<SuiteItem>(tester.doc().getRoot()); !suites.empty())
        playsTheEdit("the suite's Play", [&] { tester.popupCommand(*suites[0], QStringLiteral("Play")); });

    TempDir home;
    {
        const int before = site.count("saves");
        std::string output;
        EXPECT_EQ(
            runToEnd(QString::fromStdString(runnerProgram().string()),
                { QStringLiteral("-i"), QStringLiteral("1"), QString::fromStdString(file.string()) }, home, &output),
            0)
            << output;
        EXPECT_EQ(site.count("saves"), before + 1) << "ostrun: " << site.stats();
    }
    {
        const int before = site.count("saves");
        EXPECT_EQ(
            runToEnd(QStringLiteral(OSTREL_PROGRAM),
                { QStringLiteral("-playAll"), QStringLiteral("-autoExit"), QString::fromStdString(file.string()) },
                home),
            0);
        EXPECT_EQ(site.count("saves"), before + 1) << "unattended: " << site.stats();
    }

    // The setter deleted: the recorded (stale) token is refused, and both runs say so.
    {
        CScriptTreeView& tree = tester.frame().scriptTree();
        const TreeNode node = tester.doc().getHandlerFactory()->revealTreeItem(setters[0]->getId());
        ASSERT_NE(node, nullptr);
        tree.treeModel().select(node);
        tree.setFocus();
        QTest::keyClick(&tree, Qt::Key_Delete);
        ASSERT_TRUE(descendantsOf<VariableSetter>(tester.doc().getRoot()).empty()) << "Delete left the setter";
    }
    tester.toolButton(commands::FILE_SAVE);
    EXPECT_EQ(readFileBytes(file).find("VariableSetter"), std::string::npos) << "the tool bar's Save did not save";
    const int rejected = site.count("rejected");
    EXPECT_NE(runToEnd(QString::fromStdString(runnerProgram().string()),
                  { QStringLiteral("-i"), QStringLiteral("1"), QString::fromStdString(file.string()) }, home),
        0);
    EXPECT_NE(
        runToEnd(QStringLiteral(OSTREL_PROGRAM),
            { QStringLiteral("-playAll"), QStringLiteral("-autoExit"), QString::fromStdString(file.string()) }, home),
        0);
    EXPECT_EQ(site.count("rejected"), rejected + 2) << site.stats();
}
