// The page life cycle of the property sheet, the exception guard and the resizing of sheets and
// pages, with real widgets on the offscreen platform.
#include "ui/toolkit/CBasePropertyPage.h"
#include "ui/toolkit/CDlgItemResizer.h"
#include "ui/toolkit/CResizablePropertySheet.h"
#include "ui/toolkit/ExceptionGuard.h"
#include "base/GenericException.h"
#include "tests/ui/toolkit/ToolkitTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <boost/regex.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace ostrel;

namespace {

// The item the pages edit: one value per page.
struct Item {
    std::vector<QString> values;
};

// A page with one edit bound to item.values[index]; records its hooks in a shared journal.
class ValuePage : public CBasePropertyPage {
public:
    // The page keeps references to the item and the journal, so both must outlive it. The index
    // selects the value it edits and prefixes its journal entries, as in "2:kill".
    ValuePage(Item& item, int index, std::vector<std::string>& journal)
        : CBasePropertyPage(200 + index, QStringLiteral("Page %1").arg(index))
        , m_item(item)
        , m_index(index)
        , m_journal(journal)
    {
    }
    bool refuse = false; // onKillActive refuses while the edit holds this
    bool throwOnApply = false;
    // Null until onInitDialog() runs, so a test may touch the edit only of a page that has been
    // shown.
    QLineEdit* edit = nullptr;

protected:
    bool onInitDialog() override
    {
        note("init");
        edit = new QLineEdit(m_item.values[static_cast<std::size_t>(m_index)], this);
        edit->setObjectName(idcName(1115));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(edit);
        return true;
    }
    bool onSetActive() override { return note("active"), true; }
    bool onKillActive() override { return note("kill"), !refuse; }
    // The journal entry comes first and the write after the throw, so a page that throws appears
    // in the journal but leaves the item unchanged.
    bool onApply() override
    {
        note("apply");
        if (throwOnApply)
            throw GenericException(L"cannot write page %d", m_index);
        m_item.values[static_cast<std::size_t>(m_index)] = edit->text();
        return CBasePropertyPage::onApply();
    }
    void onReset() override { note("reset"); }

private:
    void note(const char* what) { m_journal.push_back(std::to_string(m_index) + ":" + what); }
    Item& m_item;
    int m_index;
    std::vector<std::string>& m_journal;
};

// Members are destroyed in reverse order: the sheet goes first, while the item and the journal its
// pages refer to still exist. Keep sheet last.
struct SheetFixture {
    explicit SheetFixture(int pages = 3)
    {
        item.values.assign(static_cast<std::size_t>(pages), QStringLiteral("old"));
        for (int i = 0; i < pages; ++i) {
            auto* page = new ValuePage(item, i, journal);
            this->pages.push_back(page);
            sheet.addPage(page);
        }
    }
    QApplication& app = test::application(); // before any widget member
    Item item;
    std::vector<std::string> journal;
    std::vector<ValuePage*> pages;
    CResizablePropertySheet sheet { QStringLiteral("Item Properties") };
};

} // namespace

TEST(PropertySheet, CreatesPagesOnFirstShowAndAppliesOnlyThoseOnOk)
{
    SheetFixture f;
    f.sheet.show();
    EXPECT_EQ(f.journal, (std::vector<std::string> { "0:init", "0:active" }));
    EXPECT_TRUE(f.sheet.setActivePage(2));
    f.pages[2]->edit->setText(QStringLiteral("new 2"));
    f.pages[0]->edit->setText(QStringLiteral("new 0")); // typed before it was left
    EXPECT_TRUE(f.sheet.setActivePage(0));
    // A second initialisation would build a new edit holding "old", and "new 2" would be missing
    // from the values below. The journal is cleared next, so it is the values that would show
    // this.
    EXPECT_TRUE(f.sheet.setActivePage(2)); // shown again: not initialised again
    f.journal.clear();
    f.sheet.accept();
    EXPECT_EQ(f.sheet.result(), QDialog::Accepted);
    // The page that was never shown is not applied: its value stays what it was.
    EXPECT_EQ(f.item.values, (std::vector<QString> { "new 0", "old", "new 2" }));
    // All initialised pages are asked before any is written: the shown page 2 first, then page 0.
    // The writes then go in page order, 0 before 2.
    EXPECT_EQ(f.journal, (std::vector<std::string> { "2:kill", "0:kill", "0:apply", "2:apply" }));
    EXPECT_FALSE(f.pages[1]->isInitialised());
}

TEST(PropertySheet, RefusedValueKeepsItsPageAndWritesNothing)
{
    struct Case {
        const char* name;
        bool viaApplyButton;
    };
    for (const Case c : { Case { "ok", false }, Case { "apply", true } }) {
        SCOPED_TRACE(c.name);
        SheetFixture f;
        f.sheet.show();
        f.sheet.setActivePage(1);
        f.pages[1]->edit->setText(QStringLiteral("bad"));
        f.pages[1]->refuse = true;
        // Leaving a refusing page keeps it shown.
        EXPECT_FALSE(f.sheet.setActivePage(0));
        EXPECT_EQ(f.sheet.getActiveIndex(), 1);
        EXPECT_EQ(f.sheet.getTabControl()->currentIndex(), 1);
        f.pages[0]->edit->setText(QStringLiteral("changed"));
        // Enables the Apply button; click() on a disabled button does nothing, and the refusal
        // would go untested in the second case.
        f.pages[0]->setModified();
        if (c.viaApplyButton)
            f.sheet.getApplyButton()->click();
        else
            f.sheet.accept();
        EXPECT_TRUE(f.sheet.isVisible());
        EXPECT_EQ(f.item.values, (std::vector<QString> { "old", "old", "old" }));
        // Once the value is fixed the same command applies every initialised page.
        f.pages[1]->refuse = false;
        // Page 1 now agrees, so pages 0 and 1 are written; page 2 was never shown and keeps "old".
        EXPECT_TRUE(f.sheet.applyPages());
        EXPECT_EQ(f.item.values, (std::vector<QString> { "changed", "bad", "old" }));
        f.sheet.reject();
    }
}

TEST(PropertySheet, RefusalOfAPageNotShownNowIsShownBeforeAnythingIsWritten)
{
    SheetFixture f;
    f.sheet.show();
    f.sheet.setActivePage(1);
    f.pages[1]->edit->setText(QStringLiteral("one"));
    f.sheet.setActivePage(0);
    // Set only now, after page 1 has let itself be left. On OK page 0 agrees and page 1 refuses,
    // so the sheet goes to page 1 and the valid "zero" is not written either.
    f.pages[1]->refuse = true; // e.g. a value that depends on another page
    f.pages[0]->edit->setText(QStringLiteral("zero"));
    f.sheet.accept();
    EXPECT_EQ(f.sheet.getActiveIndex(), 1);
    EXPECT_EQ(f.item.values, (std::vector<QString> { "old", "old", "old" }));
}

TEST(PropertySheet, CancelResetsShownPagesAndLeavesTheItemUntouched)
{
    SheetFixture f;
    f.sheet.show();
    f.sheet.setActivePage(2);
    f.pages[2]->edit->setText(QStringLiteral("typed"));
    f.journal.clear();
    f.sheet.reject();
    EXPECT_EQ(f.sheet.result(), QDialog::Rejected);
    // Cancel asks no page for consent: there are no kill entries, just one reset for each of the
    // two pages that were initialised.
    EXPECT_EQ(f.journal, (std::vector<std::string> { "0:reset", "2:reset" }));
    EXPECT_EQ(f.item.values, (std::vector<QString> { "old", "old", "old" }));
}

TEST(PropertySheet, ApplyButtonFollowsTheModifiedFlag)
{
    SheetFixture f(2);
    f.sheet.show();
    EXPECT_FALSE(f.sheet.getApplyButton()->isEnabled());
    f.pages[0]->setModified();
    EXPECT_TRUE(f.sheet.getApplyButton()->isEnabled());
    EXPECT_TRUE(f.sheet.applyPages());
    EXPECT_FALSE(f.sheet.getApplyButton()->isEnabled());
}

TEST(PropertySheet, ExceptionInAPageIsShownAndThePageGoesOn)
{
    // Both helpers must exist before accept(): one records the log, the other answers the message
    // with IDOK, so that the test does not wait for a user.
    test::LogCapture log("CBasePropertyPage");
    test::MessageScript messages(IDOK);
    SheetFixture f(2);
    f.sheet.show();
    f.pages[0]->edit->setText(QStringLiteral("first"));
    f.pages[0]->throwOnApply = true;
    f.sheet.accept();
    EXPECT_TRUE(f.sheet.isVisible());
    // The failure is logged and shown, but shown just once. The throw in page 0 stops the OK, so
    // the sheet stays open and the edit keeps "first" for the second attempt. The 0 after "page"
    // is the page's index, filled in for %d.
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0], L"Uncaught exception while executing (command=0): cannot write page 0");
    EXPECT_NE(log.text().find("ERROR Uncaught exception while executing (command=0): cannot write page 0"),
        std::string::npos);
    f.pages[0]->throwOnApply = false;
    f.sheet.accept();
    EXPECT_EQ(f.sheet.result(), QDialog::Accepted);
    EXPECT_EQ(f.item.values[0], QStringLiteral("first"));
}

TEST(ExceptionGuard, NamesEachKindOfException)
{
    struct Case {
        std::function<void()> thrower;
        std::wstring text;
    };
    // Boost's regex error derives from std::runtime_error, so it has to be recognised before the
    // general case; otherwise its text would begin with "Exception". The thrown int carries no
    // description, and its text ends at the bracket.
    const Case cases[] = {
        { [] { throw GenericException(L"no such item 7"); },
            L"Uncaught exception while executing (command=273): no such item 7" },
        { [] { boost::wregex bad(L"(unclosed"); }, L"Regex Error while executing (command=273): " },
        { [] { throw std::runtime_error("disk full"); }, L"Exception while executing (command=273): disk full" },
        { [] { throw 42; }, L"Unknown error while executing (command=273)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        std::exception_ptr error;
        try {
            c.thrower();
        } catch (...) {
            error = std::current_exception();
        }
        ASSERT_TRUE(error);
        const std::wstring text = describeEscapedException(error, 273);
        // Only the beginning is compared, because the regex description is the library's wording.
        // A trailing space in the expected text marks the case where more must follow.
        EXPECT_EQ(text.substr(0, c.text.size()), c.text);
        if (c.text.back() == L' ') {
            EXPECT_GT(text.size(), c.text.size()); // the regex error carries its description
        }
    }
}

TEST(DlgItemResizer, PlacesControlsByTheirAnchors)
{
    using R = CDlgItemResizer;
    struct Case {
        unsigned flags;
        int dx, dy;
        QRect expected;
        bool visible;
    };
    // A control registered at (20,30) sized 50x10 in a parent of 200x100.
    const QRect registered(20, 30, 50, 10);
    // dx and dy are the growth of the parent. With opposite anchors the control stretches: width
    // 50 + 40 = 90, height 10 + 20 = 30. With only the right or bottom anchor it moves: x 20 + 40
    // = 60, y 30 + 20 = 50. An axis with no anchor, or with just the left or top one, stays as
    // registered. HIDE_OUTSIDE hides the control at x 20 - 30 = -10, left of the parent.
    const Case cases[] = {
        { R::LEFT | R::RIGHT | R::TOP | R::BOTTOM, 40, 20, QRect(20, 30, 90, 30), true },
        { R::LEFT | R::RIGHT, 40, 20, QRect(20, 30, 90, 10), true },
        { R::RIGHT | R::BOTTOM, 40, 20, QRect(60, 50, 50, 10), true }, // keeps its corner distance
        { R::RIGHT | R::BOTTOM, -15, -10, QRect(5, 20, 50, 10), true }, // and when shrinking
        { R::LEFT | R::BOTTOM, 40, 20, QRect(20, 50, 50, 10), true },
        { R::LEFT | R::RIGHT | R::BOTTOM, 40, 20, QRect(20, 50, 90, 10), true },
        { R::RIGHT, 40, 20, QRect(60, 30, 50, 10), true },
        { R::LEFT | R::TOP, 40, 20, QRect(20, 30, 50, 10), true },
        { R::RIGHT | R::BOTTOM | R::HIDE_OUTSIDE, -30, 0, QRect(-10, 30, 50, 10), false },
        { R::RIGHT | R::BOTTOM | R::HIDE_OUTSIDE, 0, 0, QRect(20, 30, 50, 10), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " dx " << c.dx << " dy " << c.dy);
        const auto p = R::place(c.flags, registered, QSize(50, 10), c.dx, c.dy, QSize(200 + c.dx, 100 + c.dy));
        EXPECT_EQ(p.rect, c.expected);
        EXPECT_EQ(p.visible, c.visible);
    }
}

TEST(DlgItemResizer, MovesRealControlsAndHidesThoseThatNoLongerFit)
{
    test::application();
    QWidget parent;
    // The parent needs its initial size before the first add(): getInitialSize() returns it below,
    // and the growth is counted from it.
    parent.resize(200, 100);
    auto* list = new QWidget(&parent);
    list->setObjectName(idcName(1323));
    list->setGeometry(10, 10, 180, 50);
    auto* button = new QPushButton(&parent);
    button->setGeometry(130, 70, 60, 20);
    auto* optional = new QWidget(&parent);
    optional->setGeometry(150, 40, 40, 20);
    CDlgItemResizer resizer(QSize(10, 10));
    EXPECT_TRUE(resizer.add(&parent, 1323, 15));
    EXPECT_FALSE(resizer.add(&parent, 9999, 15));
    resizer.add(button, 10);
    resizer.add(optional, CDlgItemResizer::RIGHT | CDlgItemResizer::HIDE_OUTSIDE);
    resizer.add(button, 0); // registers nothing
    EXPECT_EQ(resizer.getCount(), 3);
    EXPECT_EQ(resizer.getInitialSize(), QSize(200, 100));
    parent.show();

    parent.resize(300, 160);
    resizer.resize(&parent);
    // The parent grew by 100 and 60; less the margin of 10 that gives 90 and 50. The list
    // stretches to 180 + 90 = 270 by 50 + 50 = 100, and the button moves from 130, 70 to 220, 120.
    EXPECT_EQ(list->geometry(), QRect(10, 10, 270, 100)); // stretched, 10 short of the margin
    EXPECT_EQ(button->geometry(), QRect(220, 120, 60, 20));
    EXPECT_FALSE(optional->isHidden());

    parent.resize(150, 100); // the optional control would start left of its registered place: still fits
    resizer.resize(&parent);
    EXPECT_FALSE(optional->isHidden());
    // Far too narrow: the hide-outside control goes and comes back when there is room again.
    parent.resize(20, 100);
    // The growth is -180, less 10 for the margin, so the optional control would start at 150 - 190
    // = -40 and is hidden. At width 150 it was 150 - 60 = 90, and back at 200 it is 140, both
    // inside.
    resizer.resize(&parent);
    EXPECT_TRUE(optional->isHidden());
    parent.resize(200, 100);
    resizer.resize(&parent);
    EXPECT_FALSE(optional->isHidden());
    // Back at the initial size the margin shows: the button sits 10 further from the corner.
    EXPECT_EQ(button->geometry(), QRect(120, 60, 60, 20));
}

TEST(PropertySheet, GrowsWithItsPagesAndCannotShrinkBelowItsOpeningSize)
{
    SheetFixture f(2);
    f.pages[0]->setResizableSheet(true);
    CResizablePropertySheet fixedSheet(QStringLiteral("fixed"));
    fixedSheet.addPage(new ValuePage(f.item, 0, f.journal));
    // The resizable flag is read when pages are added.
    CResizablePropertySheet sheet(QStringLiteral("resizable"));
    auto* page = new ValuePage(f.item, 0, f.journal);
    page->setResizableSheet(true);
    sheet.addPage(page);
    sheet.show();
    fixedSheet.show();
    EXPECT_TRUE(sheet.isResizable());
    EXPECT_FALSE(fixedSheet.isResizable());
    EXPECT_EQ(fixedSheet.minimumSize(), fixedSheet.maximumSize());

    const QSize opened = sheet.size();
    EXPECT_EQ(sheet.minimumSize(), opened);
    const QRect pageBefore = sheet.getPageRect();
    QWidget* ok = sheet.findChild<QWidget*>(idcName(1));
    ASSERT_NE(ok, nullptr);
    // Measures from the sheet's bottom right corner to that of the OK button. mapTo() brings the
    // button into sheet coordinates even if it sits in a nested widget.
    const auto fromCorner = [&] {
        return QPoint(sheet.width(), sheet.height()) - QRect(ok->mapTo(&sheet, QPoint(0, 0)), ok->size()).bottomRight();
    };
    const QPoint okFromCorner = fromCorner();

    sheet.resize(opened + QSize(120, 80));
    ASSERT_TRUE(test::waitFor([&] { return sheet.size() == opened + QSize(120, 80); }));
    // The page area may be laid out later than the sheet gets its size. The result of this wait is
    // ignored because the checks below report a failure with the actual values.
    test::waitFor([&] { return sheet.getPageRect().width() == pageBefore.width() + 120; }, 1000);
    EXPECT_EQ(sheet.getPageRect().size(), pageBefore.size() + QSize(120, 80));
    EXPECT_EQ(sheet.getPageRect().topLeft(), pageBefore.topLeft());
    EXPECT_EQ(fromCorner(), okFromCorner);
    // The page area ends MARGIN short of the sheet's right edge, as the buttons do.
    EXPECT_GE(sheet.width() - (sheet.getPageRect().right() + 1), CResizablePropertySheet::MARGIN);

    // QWidget::resize() does not go below the minimum size, which is the opening size. Asking for
    // 50 less in each direction therefore takes the enlarged sheet back to exactly that size.
    sheet.resize(opened - QSize(50, 50));
    EXPECT_EQ(sheet.size(), opened);
}
