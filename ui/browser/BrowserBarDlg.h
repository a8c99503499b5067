#pragma once
// The address bar docked in the main window: the address combo with its history ("Ostrel
// History"), and Back, Forward and Go. It keeps the combo as wide as the bar allows (the bar
// itself takes its dock row's spare width: it expands) and drives the view it is given. The
// copy, paste, cut, undo and redo keys typed in the combo reach the combo even when the main
// window has shortcuts for them. GUI thread only.

#include <QWidget>

#include <filesystem>
#include <string>

class QWebEngineView;

namespace log4cpp {
class Category;
}

namespace ostrel {

class CTransparentBitmapButton;
class CUrlCombo;

class BrowserBarDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int COMBO_LEFT = 52;
    static constexpr int COMBO_TOP = 3;
    static constexpr int COMBO_MARGIN = 220; // the bar's width less this is the combo's
    static constexpr int MAX_COMBO_WIDTH = 700;
    static constexpr int GO_OFFSET = 92; // Go stands at the combo's width plus this
    static constexpr int BUTTON_TOP = 6;
    static constexpr int BAR_HEIGHT = 30;

    struct Layout {
        int comboWidth = 0;
        int goX = 0;
    };
    // Where the controls go in a bar of that width.
    [[nodiscard]] static Layout layoutFor(int barWidth);
    // An address as typed, made one the browser can load: "http://" goes before anything that
    // does not start with a scheme, a colon and a slash or backslash, except "about:blank".
    [[nodiscard]] static std::wstring completeAddress(const std::wstring& typed);

    // `historyBase`: where the history folder lives (empty: the local application-data folder).
    explicit BrowserBarDlg(QWidget* parent = nullptr, std::filesystem::path historyBase = {});
    ~BrowserBarDlg() override;

    // The view that Back, Forward and Go drive (not owned; null: none). It must outlive the bar
    // or be reset first.
    void setView(QWebEngineView* view) { m_view = view; }

    // Shows the address in the combo.
    void setUrl(const std::wstring& url);
    // Closes the list, adds the address to the history and selects its entry: the one equal to
    // it, else the one equal to it followed by "/"; none when neither exists.
    void addUrl(const std::wstring& url);
    // Loads the history. Throws GenericException as CUrlCombo::load does.
    void loadHistory();
    // Lays the controls out for a bar of that width (below 0: the bar's own).
    void resizeCombo(int width);
    // Go: completes the typed address, adds it to the history (a failure there only warns), tells
    // addressEntered, then loads it in the view.
    void goToAddress();

    [[nodiscard]] CUrlCombo& getCombo() const { return *m_combo; }
    [[nodiscard]] CTransparentBitmapButton& getBackButton() const { return *m_back; }
    [[nodiscard]] CTransparentBitmapButton& getForwardButton() const { return *m_forward; }
    [[nodiscard]] CTransparentBitmapButton& getGoButton() const { return *m_go; }
    [[nodiscard]] QSize sizeHint() const override;

    static log4cpp::Category& log;

signals:
    // Before the view loads an address entered in the bar (the main window remembers it and
    // sets the browse's record mode here).
    void addressEntered(const QString& address);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadImages();

    CUrlCombo* m_combo; // children of the bar
    CTransparentBitmapButton* m_back;
    CTransparentBitmapButton* m_forward;
    CTransparentBitmapButton* m_go;
    QWebEngineView* m_view = nullptr;
};

} // namespace ostrel
