#include "ui/shell/FrameBrowserPane.h"

#include "ui/browser/BrowserBarDlg.h"
#include "ui/browser/CBrowserView.h"
#include "ui/shell/PageDialogPresenter.h"
#include "ui/browser/ViewRecorder.h"
#include "app/browserhost/Recording.h"
#include "app/shell/DocumentHints.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/Preferences.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowserList.h"
#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "platform/settings/Settings.h"
#include "ui/shell/FrameCommands.h"
#include "ui/shell/MainBrowserHost.h"
#include "ui/shell/PopupWindows.h"
#include "ui/toolbox/PluginPackageOffer.h"

#include <QApplication>
#include <QMainWindow>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QWebEngineView>

#include <string_view>

namespace ostrel {

namespace {

constexpr std::wstring_view GO_BAR_VALUE = L"GoBarValue";

} // namespace

FrameBrowserPane::FrameBrowserPane(QMainWindow& window, QSplitter& splitter, COstrelDoc& document, Services services)
    : m_window(window)
    , m_document(document)
    , m_services(std::move(services))
{
    m_view = new CBrowserView(&splitter);
    m_view->setObjectName(QStringLiteral("BrowserPane"));
    m_view->setDocument(&m_document);
    m_document.getBrowserList()->registerBrowser(m_view);
    m_document.setPrimaryBrowser(m_view);
    // An assertion failing in the view shows its record's page for the tester to go on or stop.
    m_document.play().setSheetBrowser(m_view);
    // The tester answers the boxes no script answers; the view's popups take the same.
    m_view->setDialogPresenter(
        [view = m_view](const PageDialog& dialog) { return PageDialogPresenter::present(view, dialog); });
    // The view's browses end the items playing in it, requests and page items alike.
    // Only during play: the tester's own browsing is the recorder's to follow, from the view.
    // The signals go with the view, which goes before the document.
    m_view->browseCompleteSignal.connect([doc = &m_document](const std::shared_ptr<BrowseContext>& context) {
        if (doc->getEngine().isPlaying())
            doc->navigationCompleteSignal(context);
    });
    m_view->browseStartedSignal.connect([doc = &m_document](const std::shared_ptr<BrowseContext>& context) {
        if (doc->getEngine().isPlaying())
            doc->documentCompleteSignal(context);
    });
    // A browse is quiet after the playing item's quiet time.
    m_view->setQuiescenceSource([doc = &m_document] {
        const Playable* playing = doc->getEngine().isPlaying() ? doc->getEngine().getCurrentPlayingItem() : nullptr;
        return playing && playing->getQuiescenceTimeMs() > 0 ? static_cast<long>(playing->getQuiescenceTimeMs())
                                                             : CBrowserView::DEFAULT_QUIESCENCE_MS;
    });
    m_viewHost = std::make_unique<MainBrowserHost>(
        m_document, *m_view, [this](const QString& text) { m_window.statusBar()->showMessage(text); });
    m_view->installHostSite(*m_viewHost);
    m_popupWindows = std::make_unique<PopupWindows>(*m_view, m_services.setUpPopupFrame);
    m_viewRecorder = std::make_unique<ViewRecorder>(m_document, *m_view);
    createBrowserBar();
    // Plug-in packages the tester meets in the view are offered for installation; the offer goes
    // with the view.
    auto* pluginOffer = new PluginPackageOffer(m_document.getPreferences(), m_view);
    pluginOffer->setObjectName(QStringLiteral("PluginPackageOffer"));
    connect(m_view, &CBrowserView::downloadRequested, pluginOffer,
        [pluginOffer](QWebEngineDownloadRequest* download) { static_cast<void>(pluginOffer->offer(*download)); });
    connect(m_view, &CBrowserView::keyCommandPressed, this, [this](ViewKeyCommand key) {
        if (const std::optional<int> id = FrameCommands::commandOfViewKey(key))
            m_services.runCommand(*id);
        else
            logInfo(m_services.log, L"The key's command is not available: %s", viewKeyLogText(key));
    });
}

void FrameBrowserPane::onViewHint(long hint)
{
    if (hint != hints::FORCE_BROWSE_COMPLETION || !m_document.getEngine().isRecording())
        return;
    const std::shared_ptr<BrowseContext> context = m_view->getBrowseContext();
    if (!context)
        return;
    context->setBrowseComplete(true);
    context->setForcedCompletion(true);
    m_document.navigationCompleteSignal(context);
}

FrameBrowserPane::~FrameBrowserPane()
{
    m_viewRecorder.reset();
    m_document.getBrowserList()->unregister(m_view);
    m_document.setPrimaryBrowser(nullptr);
    m_document.play().setSheetBrowser(nullptr);
    delete m_view;
    m_view = nullptr;
    m_viewHost.reset();
}

void FrameBrowserPane::createBrowserBar()
{
    auto* holder = new QToolBar(QMainWindow::tr("Browser Bar"), &m_window);
    holder->setObjectName(QStringLiteral("BrowserBar"));
    holder->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    m_browserBar = new BrowserBarDlg(holder);
    holder->addWidget(m_browserBar);
    m_window.addToolBar(Qt::TopToolBarArea, holder);
    m_browserBar->setView(m_view->webView());
    try {
        m_browserBar->loadHistory();
    } catch (const std::exception& error) {
        logWarn(m_services.log, L"Error while loading history:  %s", fromUtf8(error.what()));
    } catch (...) {
        logWarn(m_services.log, L"Unknown error while loading history.");
    }
    m_browserBar->setUrl(m_services.settings.getString(settings::SECTION_SETTINGS, GO_BAR_VALUE));
    connect(m_browserBar, &BrowserBarDlg::addressEntered, this,
        [this](const QString& address) { onAddressEntered(address); });
    connect(m_view->webView(), &QWebEngineView::urlChanged, this, [this](const QUrl& url) { synchronizeAddress(url); });
}

void FrameBrowserPane::onAddressEntered(const QString& address)
{
    settings::Settings& settings = m_services.settings;
    settings.setString(settings::SECTION_SETTINGS, GO_BAR_VALUE, address.toStdWString());
    try {
        settings.sync();
    } catch (const std::exception& e) {
        logError(m_services.log, L"%s", fromUtf8(e.what()));
    }
    // The view finds its page on the DevTools endpoint by the address it starts at: it attaches
    // before the bar's address replaces that one (waiting with Qt's events flowing).
    try {
        m_view->attach();
    } catch (const std::exception& e) {
        logError(m_services.log, L"The browser view could not attach to its page: %s", fromUtf8(e.what()));
    }
    // A browse the tester starts from the address bar records requests, not a navigation; the
    // mode lasts until the view's next browse has completed.
    m_document.record().pushRecordMode(0);
    auto popper = std::make_shared<boost::signals2::connection>();
    *popper = m_view->browseCompleteSignal.connect([doc = &m_document, popper](const std::shared_ptr<BrowseContext>&) {
        doc->record().popRecordMode();
        popper->disconnect();
    });
}

void FrameBrowserPane::synchronizeAddress(const QUrl& url)
{
    const std::wstring address = url.toString().toStdWString();
    if (address.empty() || Recording::isInternalPage(address) || address.starts_with(L"about:blank"))
        return;
    if (m_services.preferences.getInt(prefs::SYNCHRONIZE_URL_BAR, 1) == 0)
        return;
    // Never under the tester's fingers: an address being typed stays as it is.
    if (m_browserBar->isAncestorOf(QApplication::focusWidget()))
        return;
    m_browserBar->setUrl(address);
}

} // namespace ostrel
