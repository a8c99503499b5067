// The page's DOM view: the commands of a node's menu (Form Populator, View Source, Generate
// JScript Reference), the information popup, the pointer readout and the pick by F4.
#include "ui/dom/DomFormView.h"
#include "ui/dom/DomFormViewState.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/Browser.h"
#include "core/browser/PageCapability.h"
#include "core/browser/JavascriptReference.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "ui/dom/ElementInfoPopup.h"
#include "ui/dom/PagePointerWatch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cwctype>

namespace ostrel {

// Searches linearly, because the node map is keyed by tree item and not by place. The keys are
// pointers to const, hence the cast for callers that scroll to or select the item. Null means that
// the tree has no node for the element, for instance because the filter hides its tag.
QTreeWidgetItem* CDomFormView::itemOf(const DomPlace& place) const
{
    for (const auto& [item, node] : m_state->nodes)
        if (node.place == place)
            return const_cast<QTreeWidgetItem*>(item);
    return nullptr;
}

// The comparison is exact, so the stored tag has to be upper case. An item without an entry in the
// node map counts as no form.
bool CDomFormView::isForm(const QTreeWidgetItem& item) const
{
    const auto found = m_state->nodes.find(&item);
    return found != m_state->nodes.end() && found->second.tag == L"FORM";
}

void CDomFormView::showElementPopup(const DomPlace& place)
{
    // Recorded before the page is read, so pickAt compares against this element even when no popup
    // could be shown for it.
    m_state->popupPlace = place;
    const std::unique_ptr<DomPageReader> page = reader();
    const std::optional<DomElementInfo> info = page ? page->describe(place) : std::nullopt;
    QWidget* widget = m_pageWidget ? m_pageWidget() : nullptr;
    // For example, a frame at 100,50 with the element's box at 10,20 inside it gives the widget
    // point 110,70, which is then mapped to the screen. The popup adds its own offset to that.
    if (!info || !widget)
        return;
    // The box is in its frame's viewport: the frame's own place in the page is added to it.
    m_popup->showFor(*info, widget->mapToGlobal(QPoint(info->frameLeft + info->left, info->frameTop + info->top)));
}

void CDomFormView::onSampled(const QColor& colour, const QPoint& shown)
{
    // This is a copy of the palette: the new colour takes effect only when the copy is set back on
    // the swatch.
    QPalette palette = m_swatch->palette();
    palette.setColor(QPalette::Window, colour);
    m_swatch->setPalette(palette);
    m_status->setText(QString::fromStdWString(PagePointerWatch::statusText(colour, shown)));
}

void CDomFormView::refreshTree()
{
    // The index is -1 while the box is empty and 0 for the top window; both read the whole page
    // again.
    const int index = m_frames->currentIndex();
    if (index > 0)
        selectFrame(index);
    else
        rebuild();
}

// Finds the element under the point, shows its popup and then selects its tree node. If the tree
// has no such node, the element's tag joins the filter and the tree is rebuilt before a second
// lookup. The gate is asked first, since each later step calls into the page.
void CDomFormView::pickAt(const QPoint& at)
{
    if (m_gate && !m_gate())
        return; // a page call is under way: this press picks nothing
    logDebug(log, L"F4 transitioned down: finding element under mouse cursor");
    Browser* browser = m_browser ? m_browser() : nullptr;
    const std::unique_ptr<DomPageReader> page = reader();
    if (!browser || !page)
        return;
    std::optional<DomPlace> place;
    try {
        // An empty result, with no element at that point, leaves the place unset and ends the pick
        // below. An exception is logged and ends it too, with tree and popup unchanged.
        if (const std::optional<ElementHandle> element
            = browser->require<PageCapability>(BrowserCapability::Elements).elementFromPoint(at.x(), at.y()))
            place = page->placeOf(*element);
    } catch (const GenericException& error) {
        logWarn(log, L"No element picked: %s", error.getMessage());
        return;
    }
    // The same element again (or nothing there): nothing to do.
    if (!place || place == m_state->popupPlace)
        return;
    showElementPopup(*place);
    QTreeWidgetItem* item = itemOf(*place);
    if (!item) {
        // Its tag is hidden: it is shown from now on.
        const std::optional<DomElementInfo> info = page->describe(*place);
        if (!info)
            return;
        std::wstring tag = info->tag;
        // The filter holds upper-case names, so "div" has to go in as "DIV" to match.
        std::transform(tag.begin(), tag.end(), tag.begin(), [](wchar_t c) { return std::towupper(c); });
        m_state->filter.insert(tag);
        // The highlighted element gets its own border back before the tree is built anew.
        restoreHighlight();
        refreshTree();
        // Set again after the rebuild, so that another F4 on this element is still recognised as a
        // repeat, whatever the rebuild did to the remembered place.
        m_state->popupPlace = place;
        // The rebuilt tree has new items, so the node is looked up afresh. It may still be absent,
        // and then nothing is selected.
        item = itemOf(*place);
    }
    if (!item)
        return;
    m_tree->scrollToItem(item);
    m_tree->setCurrentItem(item);
    m_tree->setFocus();
}

void CDomFormView::addFormPopulator(QTreeWidgetItem& item)
{
    const DomPlace* place = placeOf(item);
    Browser* browser = m_browser ? m_browser() : nullptr;
    // Does nothing for a root node, without a browser or while no adder is set. The tag is not
    // checked here; isForm is the test for that.
    if (place && browser && m_addFormPopulator)
        m_addFormPopulator(*browser, *place);
}

void CDomFormView::viewSource(QTreeWidgetItem& item)
{
    const DomPlace* found = placeOf(item);
    const std::unique_ptr<DomPageReader> page = reader();
    if (!found || !page || !m_showContent)
        return;
    // A copy, so that the steps below do not depend on the node's entry in the view's state.
    const DomPlace place = *found;
    // The markup as the page has it, without the dashed border the highlight put on it.
    const bool highlighted = m_state->highlighted == place;
    // Called whichever element has the highlight, since one nested in this element would bring its
    // dashed border into the markup as well.
    restoreHighlight();
    const std::optional<std::wstring> html = page->outerHtml(place);
    if (highlighted) {
        if (std::optional<DomBorder> old = page->highlight(place)) {
            // The border returned by the new highlight is kept for the next restore. The state
            // changes only if the highlight succeeded, so it does not name an element that was not
            // given the border.
            m_state->savedBorder = std::move(*old);
            m_state->highlighted = place;
        }
    }
    if (html)
        m_showContent(toUtf8(*html), L".html");
}

void CDomFormView::generateReference(QTreeWidgetItem& item)
{
    const DomPlace* place = placeOf(item);
    Browser* browser = m_browser ? m_browser() : nullptr;
    const std::unique_ptr<DomPageReader> page = reader();
    if (!place || !browser || !page)
        return;
    // Stays empty both when the element is no longer found and when the capture yields nothing;
    // the two cases share one message below.
    std::wstring reference;
    try {
        if (const std::optional<ElementHandle> element = page->element(*place))
            reference = JavascriptReference::capture(*browser, *element);
    } catch (const GenericException& error) {
        logError(log, REFERENCE_FAILED_LOG, 0, error.getMessage());
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(REFERENCE_FAILED), MessageStyle::OK | MessageStyle::ICON_WARNING));
        return;
    }
    if (reference.empty()) {
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(NO_REFERENCE), MessageStyle::OK | MessageStyle::ICON_WARNING));
        return;
    }
    // Reached only with a reference in hand, so a failed attempt leaves the clipboard's content as
    // it was.
    QGuiApplication::clipboard()->setText(QString::fromStdWString(reference));
}

} // namespace ostrel
