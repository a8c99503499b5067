#pragma once
// Base of every item page and preference page. A page is created empty; the sheet calls its hooks:
//   onInitDialog   once, the first time the page is shown: build controls, fill them from the item;
//   onSetActive    each time it becomes the shown page;
//   onKillActive   before another page is shown or the sheet applies: validate, false keeps it shown;
//   onApply        on Apply and OK, for every page that was initialised: write the values back;
//   onReset        on Cancel, for every page that was initialised: nothing may be written.
// A page that was never shown is neither validated nor applied, so the item keeps what that page
// would have shown. Hooks and guarded slots run inside the exception guard; an exception is shown
// and counts as a refusal, and the page goes on working. GUI thread only.

#include "ui/toolkit/CDlgItemResizer.h"
#include "ui/toolkit/CToolTipCtrlEx.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace log4cpp {
class Category;
}

namespace ostrel {

class CBasePropertyPage : public QWidget {
    Q_OBJECT
public:
    CBasePropertyPage(int templateId, QString caption, QWidget* parent = nullptr);
    ~CBasePropertyPage() override;

    [[nodiscard]] int getTemplateId() const { return m_templateId; }
    [[nodiscard]] const QString& getCaption() const { return m_caption; }
    [[nodiscard]] bool isInitialised() const { return m_initialised; }
    [[nodiscard]] bool isModified() const { return m_modified; }
    // Marks the page as changed (enables the sheet's Apply button).
    void setModified(bool modified = true);
    // Asks the sheet to have a sizing border; false after construction.
    [[nodiscard]] bool isResizableSheet() const { return m_resizableSheet; }
    void setResizableSheet(bool resizable) { m_resizableSheet = resizable; }

    // Called by the sheet; each runs the hook under the guard and answers false when the hook
    // refused or threw. initialise() calls onInitDialog only the first time.
    bool initialise();
    bool setActive();
    bool killActive();
    bool apply();
    void reset();

    // A slot body that runs under this page's guard with `command` (the control id) as its number.
    [[nodiscard]] std::function<void()> guarded(int command, std::function<void()> body);

    static log4cpp::Category& log;

signals:
    void modifiedChanged(bool modified);

protected:
    virtual bool onInitDialog() { return true; }
    virtual bool onSetActive() { return true; }
    virtual bool onKillActive() { return true; }
    // The base answers true; derived pages call it after writing their values.
    virtual bool onApply() { return true; }
    virtual void onReset() { }

    [[nodiscard]] CDlgItemResizer& getResizer() { return m_resizer; }
    [[nodiscard]] CToolTipCtrlEx& getToolTips() { return m_toolTips; }

    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int m_templateId;
    QString m_caption;
    bool m_initialised = false;
    bool m_modified = false;
    bool m_resizableSheet = false;
    CDlgItemResizer m_resizer;
    CToolTipCtrlEx m_toolTips;
};

} // namespace ostrel
