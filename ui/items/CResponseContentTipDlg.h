#pragma once
// The question the document's save asks when the script holds recorded responses and the
// preferences ask for a question: save with responses (accepted) or without (rejected), and
// whether to remember the decision. The box is read however the dialog closes, Escape included.
// GUI thread only.

#include <QDialog>

class QCheckBox;

namespace ostrel {

class CResponseContentTipDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 279;

    explicit CResponseContentTipDlg(QWidget* parent = nullptr);
    ~CResponseContentTipDlg() override;

    // "Remember my decision and don't ask me again" was ticked when the dialog closed.
    [[nodiscard]] bool getRemember() const { return m_remember; }

public slots:
    void accept() override;
    void reject() override;

private:
    QCheckBox* m_rememberBox;
    bool m_remember = false;
};

} // namespace ostrel
