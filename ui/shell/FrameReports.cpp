/*
 * Writes reports and exports of the document and shows reports in one reused window.
 * exportWithDialog runs a document writer through the exporter to a chosen path, while viewReport
 * and saveReport go through writeReport, which runs a SaveItem and judges success by the file on
 * disk. Both ways log a failure and show it in a message box.
 */
#include "ui/shell/FrameReports.h"

#include "app/browserhost/Idle.h"
#include "app/items/save/ResponseTimeWriter.h"
#include "app/items/save/SaveItem.h"
#include "app/shell/DocumentHints.h"
#include "app/shell/DocumentExporter.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/MiscUtils.h"
#include "core/report/DocumentWriters.h"
#include "ui/shell/ShellTexts.h"
#include "ui/toolkit/QtText.h"

#include <QDialog>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

namespace ostrel {

namespace {

const QString HTML_FILTER = QStringLiteral("HTML Files (*.html *.htm);;All Files (*)");

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the tail.
bool endsWith(const std::wstring& text, std::wstring_view tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

FrameReports::FrameReports(
    QWidget& window, PlayDocument& document, DocumentExporter& exporter, SaveChooser chooser, log4cpp::Category& log)
    : m_window(window)
    , m_document(document)
    , m_exporter(exporter)
    , m_chooser(std::move(chooser))
    , m_log(log)
{
}

// One counter serves all prefixes, so names do not repeat within this object: if a report took
// number 4, the next timing report is timing-5.html.
QString FrameReports::newFilePath(const QString& prefix, const QString& suffix)
{
    return m_folder.filePath(prefix + QString::number(++m_count) + suffix);
}

std::wstring FrameReports::proposedExportName() const
{
    std::wstring name = m_document.getPathName();
    // At least one character must remain before the three-character extension: "a.ol" becomes "a",
    // while a bare ".ol" is kept whole. The comparison is case-sensitive, and other names pass
    // unchanged.
    if (name.size() >= 4 && (endsWith(name, L".ol") || endsWith(name, L".ox")))
        name.resize(name.size() - 3);
    return name;
}

void FrameReports::exportWithDialog(const std::wstring& writerClass, const QString& title, const QString& filter)
{
    const auto path = m_chooser(title, proposedExportName(), filter);
    if (!path)
        return;
    // The response-time table is no writer a script's save item may name: made here directly.
    std::unique_ptr<DocumentWriter> writer = writerClass == L"ResponseTimeWriter"
        ? std::make_unique<ResponseTimeWriter>()
        : DocumentWriters::create(toUtf8(writerClass));
    // An unknown writer name is thrown to the caller, unlike a failed export, which is reported
    // below.
    if (!writer)
        throw GenericException(format(L"No document writer %s", writerClass));
    // The export can fail by returning false or by throwing; only a throw fills the reason, and
    // that selects the message text.
    bool written = false;
    std::wstring reason;
    try {
        written = m_exporter.exportDocument(*writer, *path, L"", ExportMode::Replace);
    } catch (const std::exception& e) {
        reason = MiscUtils::getErrorMessage(e);
    }
    // A failed export is shown: the user would otherwise believe the file was written.
    if (!written) {
        const std::wstring text
            = reason.empty() ? format(texts::EXPORT_FAILED_NO_REASON, *path) : format(texts::EXPORT_FAILED, reason);
        logError(m_log, L"%s", text);
        static_cast<void>(MiscUtils::showMessage(text, MessageStyle::OK | MessageStyle::ICON_ERROR));
    }
}

bool FrameReports::writeReport(const std::wstring& writerClass, const std::wstring& path)
{
    std::error_code error;
    // An earlier file of this name must go first, or the check after the run would take it for the
    // new report. The error code overload keeps a missing file from throwing.
    std::filesystem::remove(std::filesystem::path(path), error);
    SaveItem item(&m_document);
    item.setExportImages(true);
    item.setFileName(path);
    item.setShowSavedFile(false);
    item.setWriterClass(writerClass);
    // The result is dropped because the file's presence decides below.
    static_cast<void>(item.execute());
    if (std::filesystem::is_regular_file(std::filesystem::path(path), error))
        return true;
    const std::wstring text = format(texts::EXPORT_FAILED_NO_REASON, path);
    logError(m_log, L"%s", text);
    static_cast<void>(MiscUtils::showMessage(text, MessageStyle::OK | MessageStyle::ICON_ERROR));
    return false;
}

void FrameReports::viewReport(const std::wstring& writerClass)
{
    // A report ends recording and play.
    ScriptEngine& engine = *m_document.getScriptEngine();
    // This happens before the report is written and is not undone if the writing fails.
    engine.changeState(std::make_shared<Idle>(engine));
    const QString path = newFilePath(QStringLiteral("report-"), QStringLiteral(".html"));
    if (writeReport(writerClass, path.toStdWString()))
        showInReportWindow(QWidget::tr("Report"), path);
    // The views are refreshed whether or not the report was written, as the engine's state has
    // changed anyway.
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
}

void FrameReports::saveReport(const std::wstring& writerClass)
{
    std::wstring proposed = proposedExportName();
    // A document without a path proposes an empty name rather than a bare ".html"; "a.ol" proposes
    // "a.html".
    if (!proposed.empty())
        proposed += L".html";
    const auto path = m_chooser(QWidget::tr("Save Report"), proposed, HTML_FILTER);
    if (!path)
        return;
    logInfo(m_log, texts::EXPORTING, *path);
    if (writeReport(writerClass, *path))
        showInReportWindow(QWidget::tr("Report"), toQString(*path));
}

void FrameReports::showInReportWindow(const QString& title, const QString& path)
{
    // The dialog is built for the first report and then reused, so a later report replaces the one
    // shown. The main window is its parent and deletes it.
    if (!m_reportWindow) {
        auto* window = new QDialog(&m_window);
        window->setObjectName(QStringLiteral("ReportWindow"));
        window->resize(800, 600);
        auto* layout = new QVBoxLayout(window);
        auto* view = new QTextBrowser(window);
        view->setOpenExternalLinks(false);
        layout->addWidget(view);
        m_reportWindow = window;
    }
    m_reportWindow->setWindowTitle(title);
    auto* view = m_reportWindow->findChild<QTextBrowser*>();
    view->clear();
    view->setSource(QUrl::fromLocalFile(path));
    // Saving twice to one path gives the same URL, for which setSource() alone would not read the
    // file again; after clear() the view would stay blank.
    view->reload();
    m_reportWindow->show();
    m_reportWindow->raise();
}

QTextBrowser* FrameReports::reportWindowView() const
{
    // Null until a first report has been shown.
    return m_reportWindow ? m_reportWindow->findChild<QTextBrowser*>() : nullptr;
}

} // namespace ostrel
