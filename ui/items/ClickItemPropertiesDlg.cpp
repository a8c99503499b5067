/*
 * Edits a click item and can fill its position and window fields from a click the tester makes.
 * onInitDialog() builds and loads the fields, and saveToItem() writes them back on apply. A
 * capture is a small state machine in m_captureMode: startCapture() waits for the press,
 * captureAt() stores the down point and moves on, and the release stores the up point and ends in
 * endCapture(). The timer and the application-wide event filter both feed captureAt(), which asks
 * locate() for the window's name, size and local point. Captured values stay in the fields until
 * the page is applied.
 */
#include "ui/items/ClickItemPropertiesDlg.h"

#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/ClickItem.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/toolkit/PlayablePropertiesDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(ClickItem, ClickItemPropertiesDlg)

namespace {

QString text(std::wstring_view value) { return QString::fromStdWString(std::wstring(value)); }

// Click type -> its text in "Click Action".
const std::array<QString, 4> CLICK_ACTIONS { QStringLiteral("Left"), QStringLiteral("Right"),
    QStringLiteral("Double Click"), QStringLiteral("None") };

// The validator takes whole numbers of either sign but still lets a field be left empty; the
// readers below then get 0 from toInt().
QLineEdit* numberEdit(QWidget* parent, int id)
{
    auto* edit = named(new QLineEdit(parent), id);
    edit->setValidator(new QIntValidator(edit));
    return edit;
}

// The nearest of the widget and its parents that is of the class, or null. Classes are told by
// name: the windows above the pages are not theirs to know.
QWidget* enclosing(QWidget* widget, const char* className)
{
    for (; widget; widget = widget->parentWidget())
        if (widget->inherits(className))
            return widget;
    return nullptr;
}

// Searches downwards from a window, where enclosing() climbs up, so a popup's view is found even
// when the cursor is over another part of the popup.
QWidget* browserViewIn(QWidget& window)
{
    for (QWidget* child : window.findChildren<QWidget*>())
        if (child->inherits("ostrel::CBrowserView"))
            return child;
    return nullptr;
}

} // namespace

ClickItemPropertiesDlg::ClickItemPropertiesDlg(ClickItem& click, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, text(CAPTION), parent)
    , m_click(click)
{
    m_timer.setInterval(CAPTURE_INTERVAL_MS);
    connect(&m_timer, &QTimer::timeout, this, guarded(1131, [this] { onTimer(); }));
}

// A page destroyed in mid-capture takes its filter off the application; for a mode set through
// setCaptureMode() with no filter installed, Qt ignores the removal.
ClickItemPropertiesDlg::~ClickItemPropertiesDlg()
{
    if (m_captureMode != CaptureMode::None)
        QApplication::instance()->removeEventFilter(this);
}

bool ClickItemPropertiesDlg::onInitDialog()
{
    m_downX = numberEdit(this, 1115);
    m_downY = numberEdit(this, 1116);
    m_upX = numberEdit(this, 1119);
    m_upY = numberEdit(this, 1120);
    m_capture = named(new QPushButton(QStringLiteral("Capture ..."), this), 1131);
    m_windowName = named(new QLineEdit(this), 1099);
    m_sizeX = numberEdit(this, 1117);
    m_sizeY = numberEdit(this, 1118);
    m_restoreSize = named(new QCheckBox(QStringLiteral("Attempt to restore size"), this), 1109);
    m_raise = named(new QCheckBox(QStringLiteral("Raise Window to Top Before Clicking"), this), 1148);
    m_waitForPageLoad = named(new QCheckBox(QStringLiteral("Wait for page to load before continuing"), this), 1126);
    m_cascade = named(new QCheckBox(QStringLiteral("Cascade to following items"), this), 1134);
    m_waitForWindow = named(new QCheckBox(QStringLiteral("Wait for window to appear"), this), 1352);
    m_action = named(new QComboBox(this), 1448);
    // The items go in by table order, so a combo index is the click type itself: index 2 is type
    // 2, "Double Click".
    for (const QString& action : CLICK_ACTIONS)
        m_action->addItem(action);

    auto* position = new QGroupBox(QStringLiteral("Position"), this);
    auto* positionLayout = new QGridLayout(position);
    positionLayout->addWidget(new QLabel(QStringLiteral("Down:"), position), 0, 0);
    positionLayout->addWidget(new QLabel(QStringLiteral("X:"), position), 0, 1);
    positionLayout->addWidget(m_downX, 0, 2);
    positionLayout->addWidget(new QLabel(QStringLiteral("Y:"), position), 0, 3);
    positionLayout->addWidget(m_downY, 0, 4);
    positionLayout->addWidget(new QLabel(QStringLiteral("Up:"), position), 1, 0);
    positionLayout->addWidget(new QLabel(QStringLiteral("X:"), position), 1, 1);
    positionLayout->addWidget(m_upX, 1, 2);
    positionLayout->addWidget(new QLabel(QStringLiteral("Y:"), position), 1, 3);
    positionLayout->addWidget(m_upY, 1, 4);
    positionLayout->addWidget(m_capture, 0, 5, 2, 1);
    auto* window = new QGroupBox(QStringLiteral("Window"), this);
    auto* windowLayout = new QGridLayout(window);
    windowLayout->addWidget(new QLabel(QStringLiteral("Name/Title:"), window), 0, 0);
    windowLayout->addWidget(m_windowName, 0, 1, 1, 4);
    windowLayout->addWidget(new QLabel(QStringLiteral("X:"), window), 1, 0);
    windowLayout->addWidget(m_sizeX, 1, 1);
    windowLayout->addWidget(new QLabel(QStringLiteral("Y:"), window), 1, 2);
    windowLayout->addWidget(m_sizeY, 1, 3);
    windowLayout->addWidget(m_restoreSize, 1, 4);
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* optionsLayout = new QVBoxLayout(options);
    for (QCheckBox* box : { m_raise, m_waitForPageLoad, m_cascade, m_waitForWindow })
        optionsLayout->addWidget(box);
    auto* actionLayout = new QFormLayout;
    actionLayout->addRow(QStringLiteral("Click Action"), m_action);
    optionsLayout->addLayout(actionLayout);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(position);
    layout->addWidget(window);
    layout->addWidget(options);
    layout->addStretch(1);

    setPoint(m_downX, m_downY, { m_click.getXPosition(), m_click.getYPosition() });
    setPoint(m_upX, m_upY, { m_click.getUpXPosition(), m_click.getUpYPosition() });
    m_windowName->setText(QString::fromStdWString(m_click.getWindowName()));
    m_sizeX->setText(QString::number(m_click.getWindowSizeX()));
    m_sizeY->setText(QString::number(m_click.getWindowSizeY()));
    m_restoreSize->setChecked(m_click.getEnableRestoreSize());
    m_raise->setChecked(m_click.getRaiseToTop());
    m_waitForPageLoad->setChecked(m_click.getWaitForPageLoad());
    m_cascade->setChecked(m_click.getCascade());
    m_waitForWindow->setChecked(m_click.getWaitForWindow());
    // A type outside the table selects nothing: 3 gives "None", while 4 gives index -1, and
    // saveToItem() then keeps the stored type. A negative type turns into a huge size_t and fails
    // the same comparison.
    const auto type = static_cast<std::size_t>(m_click.getClickType());
    m_action->setCurrentIndex(type < CLICK_ACTIONS.size() ? static_cast<int>(type) : -1);
    // No field shows the target window, so it is carried here from the item to saveToItem() and
    // changes only when a capture hits a popup browser.
    m_targetWindow = m_click.getTargetWindow();

    // Watching starts after the stored values are in, so loading them does not mark the page as
    // modified.
    markModifiedOnEdit(*this, { m_downX, m_downY, m_upX, m_upY, m_windowName, m_sizeX, m_sizeY }, { m_action },
        { m_restoreSize, m_raise, m_waitForPageLoad, m_cascade, m_waitForWindow });
    connect(m_capture, &QPushButton::clicked, this, guarded(1131, [this] { startCapture(); }));
    return true;
}

void ClickItemPropertiesDlg::setPoint(QLineEdit* x, QLineEdit* y, QPoint point)
{
    x->setText(QString::number(point.x()));
    y->setText(QString::number(point.y()));
}

QPoint ClickItemPropertiesDlg::downPoint() const { return { m_downX->text().toInt(), m_downY->text().toInt() }; }

QPoint ClickItemPropertiesDlg::upPoint() const { return { m_upX->text().toInt(), m_upY->text().toInt() }; }

QSize ClickItemPropertiesDlg::windowSize() const { return { m_sizeX->text().toInt(), m_sizeY->text().toInt() }; }

void ClickItemPropertiesDlg::saveToItem()
{
    m_click.setPosition(downPoint().x(), downPoint().y());
    m_click.setWindowName(m_windowName->text().toStdWString());
    m_click.setEnableRestoreSize(m_restoreSize->isChecked());
    m_click.setWindowSize(windowSize().width(), windowSize().height());
    m_click.setWaitForPageLoad(m_waitForPageLoad->isChecked());
    m_click.setCascade(m_cascade->isChecked());
    m_click.setRaiseToTop(m_raise->isChecked());
    // A text the list does not hold leaves the type as it is.
    if (const int type = m_action->currentIndex(); type >= 0)
        m_click.setClickType(type);
    m_click.setTargetWindow(m_targetWindow);
    m_click.setUpPosition(upPoint().x(), upPoint().y());
    m_click.setWaitForWindow(m_waitForWindow->isChecked());
}

bool ClickItemPropertiesDlg::onApply()
{
    saveToItem();
    return CBasePropertyPage::onApply();
}

// Starts from the top-level window under the point and narrows down to a browser view or the
// script tree when it finds one, translating the point into that widget's own coordinates. An
// empty name means that no window of the program is there or that the window has no title.
ClickItemPropertiesDlg::Located ClickItemPropertiesDlg::locate(QPoint screen)
{
    Located located;
    QWidget* under = QApplication::widgetAt(screen);
    if (!under)
        return located; // another program's window: it has no name here
    QWidget& top = *under->window();
    located.point = top.mapFromGlobal(screen);
    located.size = top.size();
    if (top.inherits("ostrel::CPopupFrame")) {
        if (QWidget* view = browserViewIn(top)) {
            const std::wstring title = top.windowTitle().toStdWString();
            // A popup titled "Help" is named "Ostrel Browser - Help", while targetWindow keeps the
            // bare "Help".
            located.name = format(POPUP_BROWSER, title);
            located.targetWindow = title;
            located.point = view->mapFromGlobal(screen);
            located.size = view->size();
            return located;
        }
    }
    if (top.inherits("ostrel::CMainFrame")) {
        located.name = MAIN_WINDOW;
        // Over any other part of the main window the name, point and size of the frame itself
        // stand.
        if (QWidget* view = enclosing(under, "ostrel::CBrowserView")) {
            located.name = BROWSER_WINDOW;
            located.point = view->mapFromGlobal(screen);
            located.size = view->size();
        } else if (QWidget* tree = enclosing(under, "ostrel::CScriptTreeView")) {
            located.name = SCRIPT_TREE;
            located.point = tree->mapFromGlobal(screen);
        }
        return located;
    }
    // Buttons, lists and edits give no name: their window does.
    located.name = top.windowTitle().toStdWString();
    return located;
}

// Does one step of a capture. Steps with final false only refresh the fields as the mouse moves; a
// final one also logs, warns about a missing name and changes the mode.
void ClickItemPropertiesDlg::captureAt(QPoint screen, bool final)
{
    Located located = locate(screen);
    if (final)
        logInfo(log, L"Capturing window from point %d,%d", screen.x(), screen.y());
    if (!located.targetWindow.empty())
        m_targetWindow = located.targetWindow;
    if (m_captureMode == CaptureMode::UpPoint) {
        // Windows are compared by name. The same name means a drag: pressed at 10,20 and released
        // at 60,20 gives those two points. Under another name the up point falls back to 10,20,
        // and name and size are read back from the fields so that the writes below leave them
        // unchanged.
        if (located.name == m_windowName->text().toStdWString()) {
            setPoint(m_upX, m_upY, located.point);
        } else {
            // Released in another window: no drag, a click at the down point.
            located.name = m_windowName->text().toStdWString();
            setPoint(m_upX, m_upY, downPoint());
            located.size = windowSize();
        }
    } else {
        // Both points are set, so the fields already describe a plain click before the release
        // step refines the up point.
        setPoint(m_downX, m_downY, located.point);
        setPoint(m_upX, m_upY, located.point);
    }
    m_windowName->setText(QString::fromStdWString(located.name));
    m_sizeX->setText(QString::number(located.size.width()));
    m_sizeY->setText(QString::number(located.size.height()));
    setModified();
    // The Playing page of the same sheet names the same target.
    if (QWidget* sheet = parentWidget())
        for (PlayablePropertiesDlg* playing : sheet->findChildren<PlayablePropertiesDlg*>())
            playing->setTargetWindow(QString::fromStdWString(m_targetWindow));
    // Tracking steps stop here; otherwise the warning could come up and the mode change every 50
    // ms.
    if (!final)
        return;
    if (m_windowName->text().isEmpty())
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(CAPTURE_ERROR), MessageStyle::OK | MessageStyle::ICON_WARNING));
    // Only DownPoint has a second half; UpPoint and SingleDownPoint both end here.
    if (m_captureMode == CaptureMode::DownPoint)
        m_captureMode = CaptureMode::UpPoint;
    else
        endCapture();
}

void ClickItemPropertiesDlg::startCapture()
{
    // The sheet gets out of the way of the point; the application's mouse events come here.
    QWidget* sheet = window();
    // The saved rectangle is also the sign for endCapture() that there is a sheet to bring back.
    m_sheetGeometry = sheet->geometry();
    sheet->setWindowOpacity(0.0);
    QApplication::instance()->installEventFilter(this);
    if (!m_timer.isActive())
        m_timer.start();
    m_captureMode = CaptureMode::DownPoint;
}

// Also runs for a SingleDownPoint capture that startCapture() did not begin: the rectangle is then
// invalid and the sheet is left alone. Clearing it after use gives a second call nothing to
// restore.
void ClickItemPropertiesDlg::endCapture()
{
    m_captureMode = CaptureMode::None;
    m_timer.stop();
    QApplication::instance()->removeEventFilter(this);
    if (QWidget* sheet = window(); sheet && m_sheetGeometry.isValid()) {
        sheet->setWindowOpacity(1.0);
        sheet->setGeometry(m_sheetGeometry);
        m_sheetGeometry = {};
    }
}

// Samples the cursor every 50 ms. With DownPoint a step is final once the left button is down,
// with UpPoint once it is up, so hover, press, move and release give tracking, final, tracking,
// final. SingleDownPoint is not stepped from here.
void ClickItemPropertiesDlg::onTimer()
{
    const Qt::MouseButtons buttons = QApplication::mouseButtons();
    switch (m_captureMode) {
    case CaptureMode::DownPoint:
        captureAt(QCursor::pos(), buttons.testFlag(Qt::LeftButton));
        break;
    case CaptureMode::UpPoint:
        captureAt(QCursor::pos(), !buttons.testFlag(Qt::LeftButton));
        break;
    default:
        break;
    }
}

bool ClickItemPropertiesDlg::eventFilter(QObject* watched, QEvent* event)
{
    // While capturing, the press and release show the point; no window acts on them.
    if (m_captureMode != CaptureMode::None
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const bool press = event->type() == QEvent::MouseButtonPress;
            // Each event counts only in its own mode. If the timer has already taken the press,
            // the mode is UpPoint and the late press is swallowed without a second step; if the
            // filter took it first, the timer simply goes on tracking.
            if ((press && m_captureMode == CaptureMode::DownPoint) || (!press && m_captureMode == CaptureMode::UpPoint))
                captureAt(mouse->globalPosition().toPoint(), true);
            return true;
        }
    }
    return CBasePropertyPage::eventFilter(watched, event);
}

} // namespace ostrel
