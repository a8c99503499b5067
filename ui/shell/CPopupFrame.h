#pragma once
// The window of every browser window that is not the main one (pages a site opens, plug-in
// popups): the browser widget it was given fills it, with an optional DOM pane below. Closing
// asks the page whether it may be left (its unload prompt) unless the frame closes without
// asking; a page that never answers cannot keep its window open for good: closing once more
// while the question is pending closes it. GUI thread only.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class CPopupFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int MIN_VIEW_HEIGHT = 100;
    static constexpr int MIN_PANE_HEIGHT = 50;
    static constexpr int MAX_INITIAL_PANE_HEIGHT = 300;
    static constexpr std::wstring_view DECLINED = L"User declined close request";

    // Where the view and the DOM pane go in a client area `height` high.
    struct Split {
        int viewHeight;
        int paneTop;
        int paneHeight; // what the pane keeps as its height
        int paneShownHeight; // what it is given on screen (never below MIN_PANE_HEIGHT)
    };
    // The pane as it opens: half the height, at most MAX_INITIAL_PANE_HEIGHT.
    [[nodiscard]] static Split openingSplit(int height);
    // After a resize with the pane `paneHeight` high: the view keeps at least MIN_VIEW_HEIGHT.
    [[nodiscard]] static Split resizedSplit(int height, int paneHeight);

    // Asks the page whether it may be left; the page answers through pageAnsweredClose().
    using CloseQuestion = std::function<void()>;
    // Makes the DOM pane's widget (parented to the frame by the caller's return).
    using PaneFactory = std::function<QWidget*(QWidget* parent)>;

    explicit CPopupFrame(QWidget* parent = nullptr);
    ~CPopupFrame() override;

    // Takes the browser widget (as a Qt child) and shows it in the frame; a former view is
    // deleted. `ask` runs the page's unload prompt when the frame is closed; without it the frame
    // closes at once.
    void setView(QWidget* view, CloseQuestion ask = {});
    [[nodiscard]] QWidget* getView() const { return m_view; }
    void setCloseWithoutAsking(bool withoutAsking) { m_closeWithoutAsking = withoutAsking; }
    void setPaneFactory(PaneFactory factory) { m_paneFactory = std::move(factory); }

    // Opens the DOM pane, or closes it unless `keepOpen`.
    void toggleDomPane(bool keepOpen);
    [[nodiscard]] QWidget* getDomPane() const { return m_domPane; }

    // The page's answer to the question of a close: true closes the frame.
    void pageAnsweredClose(bool mayClose);
    [[nodiscard]] bool isAskingPage() const { return m_asking; }

    static log4cpp::Category& log;

Q_SIGNALS:
    // The frame closed (the close went through, asked or not); it is hidden, not deleted.
    void closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void layoutChildren();

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_domPane;
    CloseQuestion m_ask;
    PaneFactory m_paneFactory;
    int m_paneHeight = 0;
    bool m_closeWithoutAsking = false;
    bool m_asking = false;
    bool m_mayClose = false;
};

} // namespace ostrel
