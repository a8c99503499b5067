#pragma once
// The main window's printing: File > Print prints the view's page on the printer set up, and
// File > Print Setup... sets up that printer (its choice, paper and orientation) for the prints
// that follow. The printer is made on first use and its settings kept for the session. A
// collaborator of the window, a child of it. GUI thread only.

#include <QObject>

#include <functional>
#include <memory>

class QPrinter;
class QWebEngineView;
class QWidget;

namespace ostrel {

class FramePrinting : public QObject {
    Q_OBJECT
public:
    // Whether to go on with the printer as set up (by default the print or page set-up dialog).
    using Setup = std::function<bool(QPrinter& printer)>;

    // `view` prints; dialogs open over `window`. Both must outlive it.
    FramePrinting(QWidget& window, QWebEngineView& view, std::function<void()> statesChanged);
    ~FramePrinting() override;

    void setPrintSetup(Setup setup) { m_printSetup = std::move(setup); }
    void setPageSetup(Setup setup) { m_pageSetup = std::move(setup); }

    // File > Print: false when the user cancelled or a print is still in progress.
    bool printPage();
    // File > Print Setup...: false when the user cancelled.
    bool setUpPage();
    [[nodiscard]] bool isPrinting() const { return m_printing; }

private:
    QPrinter& printer();

    QWidget& m_window;
    QWebEngineView& m_view;
    std::function<void()> m_statesChanged;
    Setup m_printSetup;
    Setup m_pageSetup;
    std::unique_ptr<QPrinter> m_printer; // made for the first use, its settings kept
    bool m_printing = false;
};

} // namespace ostrel
