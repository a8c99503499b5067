/*
 * Lets the user tick tag names in a fixed list and writes the result to one of two places. OK
 * replaces the caller's filter, which is held by reference, while the two default buttons write to
 * the settings and leave both the filter and the dialog as they are. Cancel therefore keeps the
 * filter unchanged but does not take back a default already saved.
 */
#include "ui/dom/ElementSelectionDlg.h"

#include "platform/settings/Settings.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

namespace ostrel {

namespace {

// Names are compared exactly with the filter's entries, so they must stay in upper case. A filter
// entry that is not in this list has no row, and OK drops it.
constexpr std::wstring_view TAG_NAMES[] = { L"A", L"ABBR", L"ACRONYM", L"ADDRESS", L"APPLET", L"AREA", L"B", L"BASE",
    L"BDO", L"BIG", L"BODY", L"BR", L"BUTTON", L"CAPTION", L"CENTER", L"CITE", L"CODE", L"COL", L"DD", L"DEL", L"DFN",
    L"DIR", L"DIV", L"DL", L"DT", L"EM", L"FONT", L"FORM", L"FRAME", L"H1", L"H2", L"H3", L"H4", L"H5", L"HEAD", L"HR",
    L"HTML", L"I", L"IFRAME", L"IMG", L"INPUT", L"INS", L"ISINDEX", L"KBD", L"LABEL", L"LEGEND", L"LI", L"LINK", L"MAP",
    L"MENU", L"META", L"OBJECT", L"OL", L"OPTION", L"P", L"PARAM", L"PRE", L"Q", L"S", L"SAMP", L"SCRIPT", L"SELECT",
    L"SMALL", L"SPAN", L"STRIKE", L"STRONG", L"STYLE", L"SUB", L"SUP", L"TABLE", L"TBODY", L"TD", L"TFOOT", L"TH",
    L"THEAD", L"TITLE", L"TR", L"TT", L"U", L"UL", L"VAR" };

constexpr std::wstring_view BUILT_IN_DEFAULT = L"/";

} // namespace

CElementSelectionDialog::CElementSelectionDialog(
    std::set<std::wstring>& filter, settings::Settings& settings, QWidget* parent)
    : QDialog(parent)
    , m_filter(filter)
    , m_settings(settings)
{
    setWindowTitle(QString::fromStdWString(std::wstring(CAPTION)));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    for (std::wstring_view name : TAG_NAMES) {
        auto* item = new QListWidgetItem(QString::fromStdWString(std::wstring(name)), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The ticks show the filter as it is on opening; later changes to it from elsewhere do not
        // reach the list.
        item->setCheckState(filter.contains(std::wstring(name)) ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The action role keeps this button and the next from emitting accepted or rejected, so a
    // click on them does not close the dialog.
    QPushButton* save = buttons->addButton(tr("Save as Default"), QDialogButtonBox::ActionRole);
    QPushButton* reset = buttons->addButton(tr("Reset Default"), QDialogButtonBox::ActionRole);
    connect(save, &QPushButton::clicked, this, &CElementSelectionDialog::saveAsDefault);
    connect(reset, &QPushButton::clicked, this, &CElementSelectionDialog::resetDefault);
    connect(buttons, &QDialogButtonBox::accepted, this, &CElementSelectionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CElementSelectionDialog::reject);
    layout->addWidget(buttons);
}

void CElementSelectionDialog::saveAsDefault()
{
    std::wstring text;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            text += (text.empty() ? L"" : L",") + m_list->item(i)->text().toStdWString();
    m_settings.setString(settings::SECTION_SETTINGS, DOM_FILTER, text);
}

void CElementSelectionDialog::resetDefault()
{
    // Only the stored value changes; the ticks in the open list stay as they are.
    m_settings.setString(settings::SECTION_SETTINGS, DOM_FILTER, BUILT_IN_DEFAULT);
}

void CElementSelectionDialog::accept()
{
    // Cleared first, so that unticked names leave the filter. This happens before the base class
    // closes the dialog, so the caller finds the new filter complete once the dialog reports
    // acceptance.
    m_filter.clear();
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            m_filter.insert(m_list->item(i)->text().toStdWString());
    QDialog::accept();
}

} // namespace ostrel
