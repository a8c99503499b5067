#pragma once
// The "Assertion Failure" page: what failed, when, and where in the script it happened, with a
// button that shows that place in the script tree. The page changes nothing. GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

class QLabel;
class QTreeWidget;

namespace ostrel {

class AssertionFailure;

class AssertionFailurePropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 409;
    // The time stamp as strftime formats it, in local time.
    static constexpr const char* TIME_FORMAT = "%H:%M %d %b %Y";

    // `failure` must outlive the page.
    AssertionFailurePropertiesDlg(AssertionFailure& failure, QWidget* parent = nullptr);
    ~AssertionFailurePropertiesDlg() override;

    [[nodiscard]] QTreeWidget& getLocationTree() const { return *m_location; }

protected:
    bool onInitDialog() override;

private:
    AssertionFailure& m_failure;
    QTreeWidget* m_location = nullptr;
};

} // namespace ostrel
