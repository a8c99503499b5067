/*
 * Drives the preference sheet through its real controls and checks what reaches the preference
 * store, the settings file and the program's hooks. The sheet tests build a Store over a temporary
 * settings file, open a sheet on a named page, edit controls found by object name, and finish with
 * accept(), Apply or reject(). The table from pageCases() feeds one test that tries its edits with
 * all three ways of closing. Another test needs no sheet and compares the preference definitions
 * with the control rows. A Store has to outlive the use of its sheets, because they work on its
 * preferences.
 */
#include "ui/shell/PreferenceSheet.h"

#include "app/shell/BuiltInVariables.h"
#include "app/shell/PreferenceRules.h"
#include "app/shell/PreferenceTable.h"
#include "base/Logging.h"
#include "core/model/Variable.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/PreferenceControls.h"
#include "ui/shell/RecordSettingsDlg.h"
#include "app/browserhost/RecordFilters.h"
#include "ui/toolkit/CResizablePropertySheet.h"

#include "tests/ui/support/WindowTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <variant>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// The length is passed along because a wstring_view need not end in a null character.
QString q(std::wstring_view text) { return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size())); }

// The search goes through all descendants and matches both object name and type, so a control with
// the right name but another class counts as missing. Throwing lets callers chain straight onto
// the result; GoogleTest reports the exception as a failure of the running test.
template <typename Control> Control& control(QWidget& sheet, std::wstring_view name)
{
    auto* found = sheet.findChild<Control*>(q(name));
    if (!found)
        throw std::runtime_error("no control " + toUtf8(name));
    return *found;
}

// Must return void, as ASSERT_TRUE and FAIL demand. They leave only this function: after a failure
// here the calling test carries on with whatever page is showing.
void showPage(CResizablePropertySheet& sheet, const QString& caption)
{
    for (int i = 0; i < sheet.getPageCount(); ++i) {
        if (sheet.getPage(i)->getCaption() == caption) {
            ASSERT_TRUE(sheet.setActivePage(i));
            return;
        }
    }
    FAIL() << "no page " << caption.toStdString();
}

// Settings in a private folder and the store over them, as the program has them.
struct Store {
    Store()
    {
        // Comes first because Qt cannot build a widget before the application object exists.
        static_cast<void>(application());
        MiscUtils::setMessagePresenter(messages);
        reopen();
    }
    // The presenter is set through a static call and so outlasts this object. Clearing it keeps
    // messages of later tests out of this log.
    ~Store() { MiscUtils::setMessagePresenter(nullptr); }
    // The store as the next start reads it from the file.
    void reopen()
    {
        // The preferences go first because they were built over *settings, and the next line
        // destroys the old settings object. On the first call, from the constructor, both pointers
        // are still null and this does nothing.
        preferences.reset();
        settings = std::make_unique<settings::Settings>(folder.file("Ostrel.ini"));
        preferences = std::make_unique<Preferences>(*settings);
        preferences->load();
    }
    // The caller owns the sheet. Declare it after the Store, so that it is destroyed before the
    // preferences it was made over.
    [[nodiscard]] std::unique_ptr<CResizablePropertySheet> sheet(
        const std::wstring& page, PreferenceSheetHooks hooks = {}, BuiltInVariables* variables = nullptr)
    {
        auto made = PreferenceSheet::create(*preferences, variables, std::move(hooks), nullptr, page);
        // Without this the sheet would be invisible from the start, and the checks that OK hides
        // it would prove nothing.
        made->show();
        return made;
    }

    // Members are destroyed in reverse order: the preferences, then the settings under them, and
    // the folder holding the file only after both.
    TempDir folder;
    std::shared_ptr<MessageLog> messages = std::make_shared<MessageLog>();
    std::unique_ptr<settings::Settings> settings;
    std::unique_ptr<Preferences> preferences;
};

// One edit on one page. The alternative held by `changed` also tells valueOf() which getter to
// use, so it has to match the kind of the preference: a plain number for int ones, a std::wstring
// for text.
struct PageCase {
    std::wstring page;
    std::wstring name;
    std::function<void(QWidget& sheet)> change;
    std::variant<int, std::wstring> changed; // what the store holds once the change is applied
};

std::variant<int, std::wstring> valueOf(Preferences& store, const PageCase& c)
{
    // The fallback -12345 is a value that no case expects, so a preference without a value cannot
    // pass for an applied change.
    if (std::holds_alternative<int>(c.changed))
        return store.getInt(c.name, -12345);
    return store.getString(c.name);
}

// Each expected value must differ from the preference's default, which the test using the table
// asserts. The edits take the sheet as a parameter because each one is run three times, on a new
// sheet every time.
std::vector<PageCase> pageCases()
{
    using prefs::ControlKind;
    return {
        { L"General", std::wstring(prefs::LOAD_PREVIOUS),
            [](QWidget& s) { control<QCheckBox>(s, prefs::LOAD_PREVIOUS).setChecked(true); }, 1 },
        { L"General", std::wstring(prefs::SAVE_RESPONSES), // three states: 2 (ask) by default
            [](QWidget& s) { control<QCheckBox>(s, prefs::SAVE_RESPONSES).setCheckState(Qt::Unchecked); }, 0 },
        { L"General", std::wstring(prefs::UNDO_LEVELS),
            [](QWidget& s) { control<QSpinBox>(s, prefs::UNDO_LEVELS).setValue(25); }, 25 },
        { L"General", std::wstring(prefs::ROOT_ITEM_TYPE),
            [](QWidget& s) { control<QRadioButton>(s, L"Root Item Type Step").click(); }, 2 },
        { L"General", std::wstring(prefs::CUSTOM_USER_AGENT),
            [](QWidget& s) {
                control<QCheckBox>(s, prefs::ENABLE_CUSTOM_USER_AGENT).setChecked(true);
                // setEditText works only on an editable combo box. Two preferences are edited in
                // this case, but only the agent text is compared.
                control<QComboBox>(s, prefs::CUSTOM_USER_AGENT).setEditText(QStringLiteral("agent/1.0"));
            },
            std::wstring(L"agent/1.0") },
        { L"Playing", std::wstring(prefs::RESULTS_LISTENER_HOST),
            [](QWidget& s) { control<QLineEdit>(s, prefs::RESULTS_LISTENER_HOST).setText(QStringLiteral("loadhost")); },
            std::wstring(L"loadhost") },
        { L"Playing", std::wstring(prefs::SUPPRESS_POPUPS),
            [](QWidget& s) { control<QCheckBox>(s, prefs::SUPPRESS_POPUPS).setChecked(true); }, 1 },
        { L"Programs", std::wstring(prefs::EDITOR_PATH),
            [](QWidget& s) { control<QLineEdit>(s, prefs::EDITOR_PATH).setText(QStringLiteral("/usr/bin/vi")); },
            std::wstring(L"/usr/bin/vi") },
        { L"Recording", std::wstring(prefs::RECORD_FILTERS),
            [](QWidget& s) {
                // Adds two filters one by one; the store joins them in that order with the
                // character U+0001. The expected text is written as two literals because a hex
                // escape swallows all hex digits that follow, and the "ad" of "ads" would become
                // part of it.
                for (const char* filter : { "\\.png$", "ads\\." }) {
                    control<QLineEdit>(s, L"Record Filters Edit").setText(QString::fromLatin1(filter));
                    control<QPushButton>(s, L"Record Filters Add").click();
                }
            },
            std::wstring(L"\\.png$\x0001"
                         L"ads\\.") },
        { L"Recording", std::wstring(prefs::MAXIMUM_CAPTURE_SIZE),
            [](QWidget& s) { control<QSpinBox>(s, prefs::MAXIMUM_CAPTURE_SIZE).setValue(4096); }, 4096 },
        { L"Developer Settings", std::wstring(prefs::DOCUMENT_ROOT),
            [](QWidget& s) { control<QLineEdit>(s, prefs::DOCUMENT_ROOT).setText(QStringLiteral("/srv/a;/srv/b")); },
            std::wstring(L"/srv/a;/srv/b") },
        { L"Developer Settings", std::wstring(prefs::ENABLE_SERVER_LOG_CAPTURE),
            [](QWidget& s) { control<QCheckBox>(s, prefs::ENABLE_SERVER_LOG_CAPTURE).setChecked(true); }, 1 },
    };
}

} // namespace

// Counts the rows for each definition instead of stopping at the first match, so a preference
// bound to two controls fails just like one bound to none.
TEST(PreferenceControls, EveryPreferenceHasOneControlOfItsKindOnItsPage)
{
    using prefs::ControlKind;
    for (const prefs::PreferenceDefinition& preference : prefs::preferenceDefinitions()) {
        SCOPED_TRACE(toUtf8(preference.name));
        int rows = 0;
        for (const prefs::ControlRow& row : prefs::controlRows()) {
            if (row.name != preference.name)
                continue;
            ++rows;
            EXPECT_EQ(row.page, preference.page);
            // These are the control kinds that store text. The comparison below works both ways: a
            // string preference on a spin box fails, and so does a number in a text field. A new
            // kind that stores text has to be added here.
            const bool textControl = row.kind == ControlKind::Text || row.kind == ControlKind::OpenFile
                || row.kind == ControlKind::SaveFile || row.kind == ControlKind::Folder
                || row.kind == ControlKind::UserAgents || row.kind == ControlKind::FilterList;
            EXPECT_EQ(textControl, preference.kind == PreferenceKind::String);
        }
        // "Play Delay" is kept in the settings but no page shows it.
        EXPECT_EQ(rows, preference.name == prefs::PLAY_DELAY ? 0 : 1);
    }
}

TEST(PreferenceSheet, OkAndApplyWriteTheStoreAndCancelLeavesIt)
{
    enum class Close { Ok, Apply, Cancel };
    for (const PageCase& c : pageCases()) {
        for (const Close close : { Close::Ok, Close::Apply, Close::Cancel }) {
            SCOPED_TRACE(toUtf8(c.name) + (close == Close::Ok ? " OK" : close == Close::Apply ? " Apply" : " Cancel"));
            Store store;
            const auto before = valueOf(*store.preferences, c);
            // If the default already equalled the new value, OK and Apply would pass without
            // writing anything, and Cancel could not be told from them.
            ASSERT_NE(before, c.changed);
            auto sheet = store.sheet(c.page);
            ASSERT_EQ(sheet->getActivePage()->getCaption(), q(c.page));
            c.change(*sheet);
            // Checked for all three ways of closing: the page must have noticed the edit before
            // the sheet is closed.
            EXPECT_TRUE(sheet->getApplyButton()->isEnabled());
            switch (close) {
            case Close::Ok:
                sheet->accept();
                EXPECT_FALSE(sheet->isVisible());
                break;
            case Close::Apply:
                sheet->getApplyButton()->click();
                EXPECT_TRUE(sheet->isVisible());
                EXPECT_FALSE(sheet->getApplyButton()->isEnabled());
                sheet->reject(); // after Apply, Cancel keeps what was applied
                break;
            case Close::Cancel:
                sheet->reject();
                break;
            }
            const auto expected = close == Close::Cancel ? before : c.changed;
            EXPECT_EQ(valueOf(*store.preferences, c), expected);
            // The value was first checked in memory. Now it is saved and read by a new store, so
            // only the file can supply it. After Cancel this also shows that saving does not carry
            // the abandoned edit along.
            ASSERT_TRUE(PreferenceSheet::saveAfterSheet(*store.preferences));
            store.reopen();
            EXPECT_EQ(valueOf(*store.preferences, c), expected);
        }
    }
}

TEST(PreferenceSheet, PagesShowTheStoredValuesAndEnableDependentControls)
{
    Store store;
    ASSERT_TRUE(store.preferences->setInt(prefs::LOG_THRESHOLD, -3)); // shown as "Debug"
    // Two filters, "a" and "b", with U+0001 between them. In a single literal, "\x0001b" would be
    // read as the one character 0x1B.
    ASSERT_TRUE(store.preferences->setString(prefs::RECORD_FILTERS,
        L"a\x0001"
        L"b"));
    ASSERT_TRUE(store.preferences->setInt(prefs::ENABLE_SERVER_LOG_CAPTURE, 1));
    auto sheet = store.sheet(L"Logging");
    EXPECT_TRUE(control<QRadioButton>(*sheet, L"Log Threshold Debug").isChecked());
    // Logging is off: where and how much to log cannot be changed.
    EXPECT_FALSE(control<QLineEdit>(*sheet, prefs::LOGFILE_LOCATION).isEnabled());
    EXPECT_FALSE(control<QRadioButton>(*sheet, L"Log Threshold Error").isEnabled());
    // Nothing is applied here: the dependent controls follow the check box as it stands on the
    // page, not the stored value.
    control<QCheckBox>(*sheet, prefs::ENABLE_LOGGING).setChecked(true);
    EXPECT_TRUE(control<QLineEdit>(*sheet, prefs::LOGFILE_LOCATION).isEnabled());
    EXPECT_TRUE(control<QRadioButton>(*sheet, L"Log Threshold Error").isEnabled());

    showPage(*sheet, QStringLiteral("Recording"));
    const auto& filters = control<QListWidget>(*sheet, prefs::RECORD_FILTERS);
    // An assertion and not an expectation, because item(1) is null when the list is shorter and
    // the next line dereferences it.
    ASSERT_EQ(filters.count(), 2);
    EXPECT_EQ(filters.item(1)->text(), QStringLiteral("b"));
    EXPECT_TRUE(store.preferences->getInt(prefs::ENABLE_SERVER_LOG_CAPTURE) == 1);
    showPage(*sheet, QStringLiteral("Developer Settings"));
    // Enabled from the start because the store held 1 before the sheet was made. This is the
    // reverse of the logging page, which opened with its box off.
    EXPECT_TRUE(control<QLineEdit>(*sheet, prefs::SERVER_LOG_FILE_LOCATION).isEnabled());
    control<QCheckBox>(*sheet, prefs::ENABLE_SERVER_LOG_CAPTURE).setChecked(false);
    EXPECT_FALSE(control<QLineEdit>(*sheet, prefs::SERVER_LOG_FILE_LOCATION).isEnabled());
    sheet->reject();
}

TEST(PreferenceSheet, LoggingRefusesAMissingLocationAndAppliesAThresholdAtOnce)
{
    Store store;
    const auto logFile = store.folder.file("ostrel.log");
    auto sheet = store.sheet(L"Logging");
    control<QCheckBox>(*sheet, prefs::ENABLE_LOGGING).setChecked(true);
    // Three blanks are not an empty string, yet they must count as a missing location.
    control<QLineEdit>(*sheet, prefs::LOGFILE_LOCATION).setText(QStringLiteral("   "));
    sheet->accept();
    // Refused: the sheet stays open with the reason shown, and nothing was stored.
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_EQ(store.messages->shown.size(), 1U);
    EXPECT_EQ(store.messages->shown[0], prefs::LOG_LOCATION_MISSING);
    EXPECT_EQ(store.preferences->getInt(prefs::ENABLE_LOGGING, -1), 0);

    // Typed with two blanks in front and one behind; the value expected in the store is the bare
    // path.
    control<QLineEdit>(*sheet, prefs::LOGFILE_LOCATION).setText(q(L"  " + logFile.wstring() + L" "));
    control<QRadioButton>(*sheet, L"Log Threshold Debug").click();
    sheet->getApplyButton()->click();
    EXPECT_EQ(store.preferences->getString(prefs::LOGFILE_LOCATION), logFile.wstring());
    // Written to the file at once, before the sheet closes.
    settings::Settings onDisk(store.folder.file("Ostrel.ini"));
    // Read through a second Settings object over the same file, so the values cannot come from the
    // memory of the sheet's store. The fallback 0 differs from the expected 1.
    EXPECT_EQ(onDisk.getInt(settings::SECTION_SETTINGS, prefs::ENABLE_LOGGING, 0), 1);
    EXPECT_EQ(onDisk.getString(settings::SECTION_SETTINGS, prefs::LOGFILE_LOCATION), logFile.wstring());

    // The first debug line is logged while the threshold is Debug, the second after Apply has
    // raised it to Error. The error line shows that logging itself still works, so the missing
    // second line is due to the threshold.
    log4cpp::Category& category = logCategory("PreferenceSheetTest");
    logDebug(category, L"debug line one");
    control<QRadioButton>(*sheet, L"Log Threshold Error").click();
    sheet->getApplyButton()->click();
    logDebug(category, L"debug line two");
    logError(category, L"error line");
    sheet->reject();
    // Logging set up by the sheet outlasts it, so it is switched off before the file is read and
    // before the Store's folder goes.
    static_cast<void>(configureLogging(false, 0, L""));

    const std::string log = readFileBytes(logFile);
    EXPECT_NE(log.find("debug line one"), std::string::npos);
    EXPECT_EQ(log.find("debug line two"), std::string::npos); // stopped at once by Apply
    EXPECT_NE(log.find("error line"), std::string::npos);
}

TEST(PreferenceSheet, PagesTellTheProgramWhatChanged)
{
    Store store;
    int playing = 0;
    int portChanged = 0;
    int developer = 0;
    PreferenceSheetHooks hooks;
    // The hooks capture local counters by reference, so the counters have to outlive the sheets.
    // Each sheet gets its own copy of the hooks, and all copies raise the same counters.
    hooks.playingApplied = [&] { ++playing; };
    hooks.listenerPortChanged = [&] { ++portChanged; };
    hooks.developerSettingsApplied = [&] { ++developer; };
    auto sheet = store.sheet(L"Playing", hooks);
    control<QCheckBox>(*sheet, prefs::SUPPRESS_POPUPS).setChecked(true);
    sheet->getApplyButton()->click();
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(portChanged, 0); // the port is the one the sheet opened with
    // The second Apply raises both counters: the page reports each time it is applied, the port
    // only when its number differs.
    control<QSpinBox>(*sheet, prefs::RESULTS_LISTENER_PORT).setValue(17001);
    sheet->getApplyButton()->click();
    EXPECT_EQ(playing, 2);
    EXPECT_EQ(portChanged, 1);
    EXPECT_EQ(developer, 0); // never shown, never applied
    showPage(*sheet, QStringLiteral("Developer Settings"));
    control<QLineEdit>(*sheet, prefs::DOCUMENT_ROOT).setText(QStringLiteral("/srv"));
    sheet->accept();
    EXPECT_EQ(developer, 1);

    // A new recent-file-list size is taken with the note that it needs a restart.
    auto general = store.sheet(L"General", hooks);
    control<QSpinBox>(*general, prefs::MRU_SIZE).setValue(9);
    general->accept();
    // Unlike a refused logging location, this message does not keep the sheet open.
    EXPECT_FALSE(general->isVisible());
    // Guards the next line, since back() on an empty vector is undefined.
    ASSERT_FALSE(store.messages->shown.empty());
    EXPECT_EQ(store.messages->shown.back(), prefs::MRU_SIZE_RESTART);
    EXPECT_EQ(store.preferences->getInt(prefs::MRU_SIZE), 9);
}

// The "Recording" page binds its seven preferences in their order, and a filter added or removed
// there keeps a URL out of the recording from the next browse on, without a restart.
TEST(PreferenceSheet, RecordSettingsBindsItsPreferencesInOrderAndFiltersApplyAtOnce)
{
    Store store;
    auto sheet = store.sheet(L"Recording");
    // Found by type alone, without an object name.
    auto* page = sheet->findChild<RecordSettingsDlg*>();
    ASSERT_NE(page, nullptr);
    // Collected in table order and compared as a vector, so two swapped rows fail as surely as a
    // missing one.
    std::vector<std::wstring_view> names;
    for (const prefs::ControlRow& row : prefs::controlRows())
        if (row.page == RecordSettingsDlg::CAPTION)
            names.push_back(row.name);
    const std::vector<std::wstring_view> expected { prefs::RECORD_JAVASCRIPT_REQUESTS,
        prefs::RECORD_PASSIVE_NAVIGATIONS, prefs::RECORD_PASSIVE_NAVIGATION_TIMEOUT, prefs::MAXIMUM_CAPTURE_SIZE,
        prefs::RECORD_XHR_REQUESTS, prefs::RECORD_FILTERS, prefs::AUTO_MASK_FORM_FIELDS };
    EXPECT_EQ(names, expected);
    // Searched below the page and not the whole sheet, so a control of that name on another page
    // does not count.
    for (const std::wstring_view name : expected)
        EXPECT_NE(page->findChild<QWidget*>(q(name)), nullptr) << toUtf8(name);

    const std::wstring url = L"http://127.0.0.1:8080/ads/banner.gif";
    // The starting point: without it, the later true could come from a filter that was there
    // before.
    EXPECT_FALSE(RecordFilters::isFiltered(store.preferences.get(), url));
    // The pattern is a piece of the URL's path, /ads/banner.gif, and needs no match of the whole
    // address.
    control<QLineEdit>(*sheet, L"Record Filters Edit").setText(QStringLiteral("/ads/"));
    control<QPushButton>(*sheet, L"Record Filters Add").click();
    sheet->getApplyButton()->click();
    EXPECT_TRUE(RecordFilters::isFiltered(store.preferences.get(), url));
    auto& filters = control<QListWidget>(*sheet, prefs::RECORD_FILTERS);
    // Filters are appended, so row 0 is the one added above only because the list started empty.
    // The removal, like the addition, reaches isFiltered() through Apply.
    filters.setCurrentRow(0);
    control<QPushButton>(*sheet, L"Record Filters Remove").click();
    sheet->getApplyButton()->click();
    EXPECT_FALSE(RecordFilters::isFiltered(store.preferences.get(), url));
    sheet->reject();
}
