#pragma once
// The main window's reports and exports: the report writers run into files of the window's own
// folder and shown in its report window, reports and exports saved where the user chooses, and the
// other files the window shows (page contents, server logs) in that folder too. The window owns
// it. GUI thread only.

#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <string>

class QTextBrowser;
class QWidget;

namespace log4cpp {
class Category;
}

namespace ostrel {

class DocumentExporter;
class PlayDocument;

class FrameReports {
public:
    // Asks where to save (title, proposed name, filter); nothing when cancelled.
    using SaveChooser = std::function<std::optional<std::wstring>(
        const QString& title, const std::wstring& proposed, const QString& filter)>;

    // `window` (the report window's parent), `document` and `log` (the window's category) must
    // outlive it.
    FrameReports(QWidget& window, PlayDocument& document, DocumentExporter& exporter, SaveChooser chooser,
        log4cpp::Category& log);
    FrameReports(const FrameReports&) = delete;
    FrameReports& operator=(const FrameReports&) = delete;

    // Writes the document through the named report writer to the file; false (reported) when no
    // file came of it.
    bool writeReport(const std::wstring& writerClass, const std::wstring& path);
    // Ends play and recording, then shows the report in the report window.
    void viewReport(const std::wstring& writerClass);
    void saveReport(const std::wstring& writerClass);
    // Exports the document through the named writer to a file the user chooses; a failure is shown.
    void exportWithDialog(const std::wstring& writerClass, const QString& title, const QString& filter);
    void showInReportWindow(const QString& title, const QString& path);
    [[nodiscard]] QTextBrowser* reportWindowView() const;
    // A new file of the window's own folder: the prefix, a running number, the suffix.
    [[nodiscard]] QString newFilePath(const QString& prefix, const QString& suffix);

private:
    // The script's path without its ".ol" or ".ox": the dialog adds the export's own extension.
    [[nodiscard]] std::wstring proposedExportName() const;

    QWidget& m_window;
    PlayDocument& m_document;
    DocumentExporter& m_exporter;
    SaveChooser m_chooser;
    log4cpp::Category& m_log;
    QTemporaryDir m_folder;
    int m_count = 0;
    QPointer<QWidget> m_reportWindow; // a child of the window
};

} // namespace ostrel
