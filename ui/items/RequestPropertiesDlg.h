#pragma once
// The "Request Properties" page: the request's host, path, protocol, label and target frame,
// whether it is a top-level request or a sub-request (whose address cannot be edited), its
// method and whether play waits for its child requests. GUI thread only.

#include "app/items/http/RequestHandler.h"
#include "ui/toolkit/CBasePropertyPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace ostrel {

class Request;

class RequestPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = RequestHandler::DESCRIPTION.pageId;

    // `request` must outlive the page.
    RequestPropertiesDlg(Request& request, QWidget* parent = nullptr);
    ~RequestPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    // A sub-request's address is greyed and the note shown.
    void updateReadOnly();

    Request& m_request;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_path = nullptr;
    QComboBox* m_protocol = nullptr;
    QLineEdit* m_label = nullptr;
    QLineEdit* m_target = nullptr;
    QRadioButton* m_topLevel = nullptr;
    QRadioButton* m_subrequest = nullptr;
    QRadioButton* m_get = nullptr;
    QRadioButton* m_post = nullptr;
    // Whether the page opened on POST: the request's stored method changes only when the tester
    // picks the other one.
    bool m_shownPost = false;
    QCheckBox* m_waitForChildren = nullptr;
    QLabel* m_subrequestNote = nullptr;
};

} // namespace ostrel
