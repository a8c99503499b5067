#pragma once
// The property sheet of item and preference pages: a tab per page, OK, Cancel and Apply, and,
// when a page asks for it, a sizing border and grip. Pages are initialised when first shown;
// leaving a page validates it (a refusal keeps it shown). Apply and OK validate every initialised
// page before writing any, then apply them in tab order, so a refused value writes nothing; Cancel
// resets the initialised pages and writes nothing. The sheet cannot be made smaller than it
// opened; the page area and tab strip grow with it and the buttons keep their distance to the
// bottom-right corner. GUI thread only.

#include <QDialog>
#include <QRect>
#include <QString>

#include <vector>

class QDialogButtonBox;
class QPushButton;
class QTabWidget;

namespace log4cpp {
class Category;
}

namespace ostrel {

class CBasePropertyPage;

class CResizablePropertySheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int MARGIN = 10;

    CResizablePropertySheet(const QString& caption, QWidget* parent = nullptr, int firstPage = 0);
    ~CResizablePropertySheet() override;

    // Takes ownership of the page (as its Qt child).
    void addPage(CBasePropertyPage* page);
    [[nodiscard]] int getPageCount() const { return static_cast<int>(m_pages.size()); }
    [[nodiscard]] CBasePropertyPage* getPage(int index) const;
    [[nodiscard]] int getActiveIndex() const;
    [[nodiscard]] CBasePropertyPage* getActivePage() const { return getPage(getActiveIndex()); }
    // Shows the page after the present one validated; false when it refused or the index is bad.
    bool setActivePage(int index);

    // Apply: false (nothing written, the refusing page shown) when a page refuses.
    bool applyPages();
    // The rectangle the pages fill, in the sheet's coordinates.
    [[nodiscard]] QRect getPageRect() const;
    [[nodiscard]] bool isResizable() const { return m_resizable; }
    // Gives the sheet a sizing border whatever its pages ask; read when the sheet is first shown.
    void setResizable(bool resizable) { m_resizable = resizable; }

    [[nodiscard]] QTabWidget* getTabControl() const { return m_tabs; }
    [[nodiscard]] QPushButton* getApplyButton() const;

    static log4cpp::Category& log;

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onCurrentChanged(int index);
    // Lays the sheet out for the pages as they are now (a page builds its controls when first
    // shown) and grows it to show all of the current page; never shrinks it.
    void fitPages();
    void measurePages();
    void updateApply();

    QTabWidget* m_tabs;
    QDialogButtonBox* m_buttons;
    std::vector<CBasePropertyPage*> m_pages; // owned through Qt parenthood
    int m_firstPage;
    int m_current = -1;
    bool m_switching = false;
    bool m_opened = false;
    bool m_resizable = false;
};

} // namespace ostrel
