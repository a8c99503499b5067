#pragma once
// A docking bar of the main window: a caption with a close button (which hides the bar) over one
// tab view whose pages are the views. Docks left or right; its object name "ViewControlBar-<id>"
// is what the saved window state knows it by. GUI thread only.

#include <QDockWidget>

namespace ostrel {

class CTabView;

class CViewControlBar : public QDockWidget {
    Q_OBJECT
public:
    static constexpr int DEFAULT_BAR_WIDTH = 300;

    CViewControlBar(unsigned id, const QString& title, QWidget* parent);
    ~CViewControlBar() override;

    [[nodiscard]] unsigned getId() const { return m_id; }
    [[nodiscard]] CTabView& getTabView() const { return *m_tabView; }
    // A height the column should respect, -1 for none.
    [[nodiscard]] int getPreferredHeight() const { return m_preferredHeight; }
    void setPreferredHeight(int height) { m_preferredHeight = height; }

    [[nodiscard]] static QString objectNameFor(unsigned id);

private:
    unsigned m_id;
    CTabView* m_tabView; // owned as the dock's widget
    int m_preferredHeight = -1;
};

} // namespace ostrel
