#pragma once
// The "Screen Shot" page of screen shots and manual review items: the item's fields laid out from
// its table, and "Edit Review Notes", which turns the sheet to the documentation page with the
// focus in its notes. GUI thread only.

#include "ui/items/TablePropertyPage.h"

class QLabel;

namespace ostrel {

class ScreenShot;

class ScreenShotPropertiesDlg : public TablePropertyPage {
    Q_OBJECT
public:
    static constexpr int REVIEW_NOTES_ID = 1469;

    // `shot` must outlive the page.
    explicit ScreenShotPropertiesDlg(ScreenShot& shot, QWidget* parent = nullptr);

    // Nothing when the page is in no sheet or the sheet has no documentation page.
    void showReviewNotes();

protected:
    bool onInitDialog() override;
};

} // namespace ostrel
