/*
 * Decodes the bytes held by a capture item when the page opens and shows either the picture in a
 * scroll area or a fixed failure text.
 */
#include "ui/items/CaptureItemPropertiesDlg.h"

#include "app/items/capture/CaptureItem.h"
#include "ui/items/ItemPageRegistry.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(CaptureItem, CaptureItemPropertiesDlg)

CaptureItemPropertiesDlg::CaptureItemPropertiesDlg(CaptureItem& capture, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Captured Image"), parent)
    , m_capture(capture)
{
}

CaptureItemPropertiesDlg::~CaptureItemPropertiesDlg() = default;

bool CaptureItemPropertiesDlg::onInitDialog()
{
    auto* layout = new QVBoxLayout(this);
    m_image = new QLabel(this);
    const std::vector<std::uint8_t>& data = m_capture.getData();
    QImage image;
    // Empty data is caught first and does not reach the decoder; both failures still count as an
    // initialised page.
    if (data.empty() || !image.loadFromData(data.data(), static_cast<int>(data.size()))) {
        m_image->setText(QString::fromStdWString(std::wstring(LOAD_FAILED)));
        layout->addWidget(m_image);
        return true;
    }
    // Set before the scroll area takes the label, since setWidget() sizes the label from its size
    // hint, here the picture's size.
    m_image->setPixmap(QPixmap::fromImage(image));
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(m_image);
    layout->addWidget(scroll);
    return true;
}

} // namespace ostrel
