#pragma once
// The page of a captured image: the image at its own size (scrolled when larger than the sheet).
// When the image cannot be read the page says so. GUI thread only.

#include "app/items/capture/CaptureItemHandler.h"
#include "ui/toolkit/CBasePropertyPage.h"

class QLabel;

namespace ostrel {

class CaptureItem;

class CaptureItemPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = CaptureItemHandler::DESCRIPTION.pageId;
    static constexpr std::wstring_view LOAD_FAILED
        = L"A problem occurred while loading this image.  Please check the log file for details.";

    // `capture` must outlive the page.
    CaptureItemPropertiesDlg(CaptureItem& capture, QWidget* parent = nullptr);
    ~CaptureItemPropertiesDlg() override;

    // The label showing the image (tests read its pixmap).
    [[nodiscard]] QLabel* imageLabel() const { return m_image; }

protected:
    bool onInitDialog() override;

private:
    CaptureItem& m_capture;
    QLabel* m_image = nullptr;
};

} // namespace ostrel
