/*
 * Fills a two-column list with a fixed set of style properties and the values that a reader
 * callback returns for them. The reader is called once, in the constructor, with all the names
 * together, and its answers are matched to rows by index. The setter is kept for later: editRow
 * passes it to a set-style dialog for the chosen row and then copies that dialog's value back into
 * the list.
 */
#include "ui/dom/StyleDlg.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "ui/toolkit/SmallDialogs.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ostrel {

namespace {

log4cpp::Category& styleLog = logCategory("CStyleDlg");

// The order here is the row order and the order in which the reader is asked. The views point at
// string literals, so the span that propertyNames returns stays valid for the whole run.
constexpr std::wstring_view PROPERTY_NAMES[] = { L"accelerator", L"backgroundAttachment", L"backgroundColor",
    L"backgroundImage", L"backgroundPositionX", L"backgroundPositionY", L"backgroundRepeat", L"behavior",
    L"blockDirection", L"borderBottomColor", L"borderBottomStyle", L"borderBottomWidth", L"borderCollapse",
    L"borderColor", L"borderLeftColor", L"borderLeftStyle", L"borderLeftWidth", L"borderRightColor",
    L"borderRightStyle", L"borderRightWidth", L"borderStyle", L"borderTopColor", L"borderTopStyle", L"borderTopWidth",
    L"borderWidth", L"bottom", L"clear", L"clipBottom", L"clipLeft", L"clipRight", L"clipTop", L"color", L"cursor",
    L"direction", L"display", L"float", L"fontFamily", L"fontSize", L"fontStyle", L"fontVariant", L"fontWeight",
    L"height", L"imeMode", L"layoutGridChar", L"layoutGridLine", L"layoutGridMode", L"layoutGridType", L"left",
    L"letterSpacing", L"lineBreak", L"lineHeight", L"listStyleImage", L"listStylePosition", L"listStyleType", L"margin",
    L"marginBottom", L"marginLeft", L"marginRight", L"marginTop", L"overflow", L"overflowX", L"overflowY", L"padding",
    L"paddingBottom", L"paddingLeft", L"paddingRight", L"paddingTop", L"pageBreakAfter", L"pageBreakBefore",
    L"position", L"right", L"rubyAlign", L"rubyOverhang", L"rubyPosition", L"styleFloat", L"tableLayout", L"textAlign",
    L"textAutospace", L"textDecoration", L"textIndent", L"textJustify", L"textJustifyTrim", L"textKashida",
    L"textTransform", L"top", L"unicodeBidi", L"verticalAlign", L"visibility", L"whiteSpace", L"width", L"wordBreak",
    L"zIndex" };

constexpr int STYLE_COLUMN_WIDTH = 140;
// Taken off the list width to size the Value column: 420 - 171 = 249. With the 140 of the Style
// column that makes 389, so 31 pixels of the minimum width stay free.
constexpr int VALUE_COLUMN_MARGIN = 171;
constexpr int LIST_WIDTH = 420;

} // namespace

CStyleDlg::CStyleDlg(const Reader& reader, Setter setter, QWidget* parent)
    : QDialog(parent)
    , m_setter(std::move(setter))
{
    setWindowTitle(QString::fromStdWString(std::wstring(CAPTION)));
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({ tr("Style"), tr("Value") });
    m_list->setMinimumWidth(LIST_WIDTH);
    m_list->setColumnWidth(0, STYLE_COLUMN_WIDTH);
    m_list->setColumnWidth(1, LIST_WIDTH - VALUE_COLUMN_MARGIN);
    std::vector<std::wstring> names(std::begin(PROPERTY_NAMES), std::end(PROPERTY_NAMES));
    // Sized up front so that a reader that throws leaves one empty value for each name.
    std::vector<std::wstring> values(names.size());
    try {
        // The answer replaces the whole vector and may be shorter than the names. The row loop
        // checks the index for that reason and shows an empty value past the end. Only
        // GenericException is handled; any other exception leaves the constructor.
        values = reader(names);
    } catch (const GenericException& error) {
        // Nothing could be read: every row stays empty, each reported as the list goes on.
        for (const std::wstring& name : names)
            logWarn(styleLog, UNREADABLE, name);
        logDebug(styleLog, L"%s", error.getMessage());
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        new QTreeWidgetItem(m_list,
            { QString::fromStdWString(names[i]), QString::fromStdWString(i < values.size() ? values[i] : L"") });
    // Every item is top level, so its index is the row number editRow expects.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem* item) { editRow(m_list->indexOfTopLevelItem(item)); });
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Both buttons only close the dialog. Writing goes through the setter handed to the set-style
    // dialog, so Cancel here takes back no earlier edit.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::span<const std::wstring_view> CStyleDlg::propertyNames() { return PROPERTY_NAMES; }

void CStyleDlg::editRow(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    // topLevelItem gives null for a row outside the list, which makes such a call do nothing.
    if (!item)
        return;
    CSetStyleDlg dialog(m_setter, item->text(0).toStdWString(), item->text(1).toStdWString(), this);
    dialog.exec();
    // The row takes the text from the dialog; the reader is not asked again, so the other rows
    // keep the values read at opening even if this edit affects them.
    item->setText(1, QString::fromStdWString(dialog.getValue()));
}

} // namespace ostrel
