/*
 * Presents the script items that act on a browser page as tree nodes and carries out their menu
 * commands. The registrations tie each item type to its handler; a handler holds a reference to
 * its item and derives label, image and colour from the item's current state. Work on a page goes
 * through the DocumentCommandHost found from the handler's host and the item's target browser, and
 * either may be missing. Page answers arrive later in callbacks that capture no handler. The
 * spiderplan functions reuse the same handlers without a tree to fill the plan dialog.
 */
#include "app/tree/PageItemHandlers.h"
#include "app/chart/ChartDC.h"
#include "app/tree/BrowserOverlay.h"
#include "app/tree/DocumentCommandHost.h"
#include "app/tree/HandlerFactory.h"
#include "core/archive/Secrets.h"
#include "app/tree/HandlerRegistry.h"
#include "app/tree/PropertySheetHost.h"
#include "app/tree/FormFieldHighlight.h"
#include "app/tree/NavigationHighlight.h"
#include "app/tree/TreeCtrl.h"
#include "app/tree/ValueVariables.h"
#include "base/Text.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Variable.h"
#include "core/engine/EngineStates.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"

#include "core/browser/BrowseContext.h"
#include "core/browser/Browser.h"
#include "core/browser/ClickItem.h"
#include "core/browser/SpiderItem.h"
#include "core/browser/DownloadHandlerItem.h"
#include "core/browser/ElementReference.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/browser/Navigation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

namespace ostrel {

OSTREL_REGISTER_HANDLER(Navigation, NavigationHandler)
OSTREL_REGISTER_HANDLER(FormPopulator, FormPopulatorHandler)
OSTREL_REGISTER_HANDLER(FormValue, FormValueHandler)
OSTREL_REGISTER_HANDLER(ClickItem, ClickItemHandler)
OSTREL_REGISTER_HANDLER(DownloadHandlerItem, DownloadHandlerItemHandler)
OSTREL_REGISTER_HANDLER(SpiderItem, SpiderItemHandler)

DownloadHandlerItemHandler::DownloadHandlerItemHandler(HandlerFactory& factory, DownloadHandlerItem& handler)
    : ItemHandler(factory, handler, DESCRIPTION)
    , m_handler(handler)
{
    // The qualified call names the version that runs: during construction a virtual call could not
    // reach an override in a further derived class anyway.
    DownloadHandlerItemHandler::updateLabel();
}

void DownloadHandlerItemHandler::updateLabel()
{
    // Cancelling is tested first because the open action has no meaning for a download that is
    // refused.
    if (m_handler.getResponseType() == DownloadHandlerItem::RESPONSE_TYPE_CANCEL) {
        m_label = CANCEL_LABEL;
        return;
    }
    // An external open action gives "Download and Open", an internal one "Download and Load in
    // Browser"; any other action leaves plain "Download".
    m_label = DOWNLOAD_LABEL;
    if (m_handler.getOpenAction() == DownloadHandlerItem::OPEN_ACTION_EXTERNAL)
        m_label += AND_OPEN;
    else if (m_handler.getOpenAction() == DownloadHandlerItem::OPEN_ACTION_INTERNAL)
        m_label += AND_LOAD;
}

bool DownloadHandlerItemHandler::acceptsParent(ScriptItem* parent)
{
    // The cast also turns down a null parent, so the property read below has an object to work on.
    auto* playable = dynamic_cast<Playable*>(parent);
    if (!playable)
        return false;
    // The excluded containers are playable too, so the cast alone would let them through; they are
    // told apart by their type name.
    const std::wstring type = playable->getProperty(PropertySource::ITEM_TYPE);
    return type != L"Step" && type != L"TestItem" && type != L"SuiteItem";
}

ClickItemHandler::ClickItemHandler(HandlerFactory& factory, ClickItem& click)
    : ItemHandler(factory, click, DESCRIPTION)
    , m_click(click)
{
    ClickItemHandler::updateLabel();
}

ClickItemHandler::~ClickItemHandler() = default;

int ClickItemHandler::getImageIndex() { return m_click.getCascade() ? CASCADE_IMAGE : ItemHandler::getImageIndex(); }

void ClickItemHandler::updateLabel()
{
    // The order of the tests decides the label. A move comes first, whatever its up position, and
    // a drag is recognised before the button is looked at, so a right-button press at (10,20)
    // released at (10,25) reads "Drag from (10,20) to (10,25)".
    const int x = m_click.getXPosition();
    const int y = m_click.getYPosition();
    if (m_click.getClickType() == ClickItem::CLICK_NONE)
        m_label = format(MOVE_LABEL, x, y);
    else if (m_click.getUpXPosition() != x || m_click.getUpYPosition() != y)
        m_label = format(DRAG_LABEL, x, y, m_click.getUpXPosition(), m_click.getUpYPosition());
    else if (m_click.getClickType() == ClickItem::CLICK_DOUBLE)
        m_label = format(DOUBLE_CLICK_LABEL, x, y);
    else if (m_click.getClickType() == ClickItem::CLICK_RIGHT)
        m_label = format(RIGHT_CLICK_LABEL, x, y);
    else
        m_label = format(CLICK_LABEL, x, y);
    const std::wstring& window = m_click.getWindowName();
    // The names are compared in full here, while overlay() accepts a prefix: a window called
    // "Ostrel Browser 2" gets the suffix in its label and still counts as the browser view.
    if (!window.empty() && window != MAIN_WINDOW && window != BROWSER_WINDOW)
        m_label += format(WINDOW_SUFFIX, window);
}

BrowserOverlay* ClickItemHandler::overlay() const
{
    // Only a click into the program's browser view has its point on that view.
    const std::wstring& window = m_click.getWindowName();
    if (!window.empty() && !window.starts_with(BROWSER_WINDOW))
        return nullptr;
    DocumentCommandHost* commands = DocumentCommandHost::of(getHost());
    // Looked up on each call instead of being stored, so the result follows the item's current
    // window name and target browser. Callers must expect null.
    Browser* browser = m_click.getTargetBrowser();
    return commands && browser ? commands->getOverlay(*browser) : nullptr;
}

void ClickItemHandler::onSelect(bool selected)
{
    ItemHandler::onSelect(selected);
    BrowserOverlay* target = overlay();
    if (!target)
        return;
    // The connected() test keeps a repeated selection from connecting a second time. The lambda
    // captures this, which is sound because the scoped connection is a member and disconnects when
    // the handler is destroyed.
    if (selected && !m_paintConnection.connected())
        m_paintConnection = target->connectPaint([this](ChartDC& canvas) { drawCrosshair(canvas); });
    else if (!selected)
        m_paintConnection.disconnect();
    // Needed after both connecting and disconnecting: the repaint is what makes the crosshair
    // appear or vanish.
    target->invalidate();
}

void ClickItemHandler::onItemModified(long id)
{
    ItemHandler::onItemModified(id);
    // Without a connection no crosshair is on show, so there is nothing to repaint. With one,
    // invalidating is enough, because drawCrosshair reads the click point at paint time.
    if (!m_paintConnection.connected())
        return;
    if (BrowserOverlay* target = overlay())
        target->invalidate();
}

void ClickItemHandler::drawCrosshair(ChartDC& canvas) const
{
    const std::optional<ChartSize> size = canvas.deviceSize();
    if (!size)
        return;
    // The previous pen is kept and selected again at the end, so that later drawing on the same
    // canvas is not left with the grey one.
    const ChartPen old = canvas.selectPen({ 1, RGB(CROSSHAIR_GREY, CROSSHAIR_GREY, CROSSHAIR_GREY) });
    // Two lines across the whole canvas meet at the click point. For a click at (120,80) on an 800
    // by 600 canvas they run from (120,0) to (120,600) and from (0,80) to (800,80).
    canvas.moveTo(m_click.getXPosition(), 0);
    canvas.lineTo(m_click.getXPosition(), size->cy);
    canvas.moveTo(0, m_click.getYPosition());
    canvas.lineTo(size->cx, m_click.getYPosition());
    static_cast<void>(canvas.selectPen(old));
}

SpiderItemHandler::SpiderItemHandler(HandlerFactory& factory, SpiderItem& spider)
    : ItemHandler(factory, spider, DESCRIPTION)
    , m_spider(spider)
{
    SpiderItemHandler::updateLabel();
}

void SpiderItemHandler::updateLabel()
{
    // An empty plan gives the idle label whether the crawl has not begun or has run out of
    // actions. With three actions left the label ends in "(3 Remaining)".
    const std::size_t remaining = m_spider.getPlan().size();
    m_label = remaining == 0 ? std::wstring(IDLE_LABEL) : format(CRAWLING_LABEL, remaining);
}

bool SpiderItemHandler::onCommand(unsigned command)
{
    switch (command) {
    case COMMAND_DELETE:
        // Without a tree nothing is deleted, yet the command still counts as handled and does not
        // go on to the base class. Show Plan treats a missing sheet host the same way.
        if (TreeCtrl* ctrl = getFactory().getTreeCtrl())
            static_cast<void>(deleteItem(*ctrl, true));
        return true;
    case COMMAND_RESET:
        m_spider.clearPlan();
        getDocument()->updateViews(HINT_REFRESH, nullptr);
        return true;
    case COMMAND_SHOW_PLAN:
        if (PropertySheetHost* sheets = getHost().getSheetHost())
            sheets->showSpiderPlan(m_spider);
        return true;
    default:
        return ItemHandler::onCommand(command);
    }
}

namespace spiderplan {

std::vector<Row> rows(SpiderItem& spider)
{
    std::vector<Row> shown;
    // The handler factory needs a document, so a spider outside one yields an empty list.
    ScriptDocument* document = spider.getDocument();
    if (!document)
        return shown;
    // Labels only: a factory without a tree, whose handlers are dropped row by row.
    DefaultHandlerHost host;
    HandlerFactory factory(*document, nullptr, host);
    const auto add = [&](const SpiderItem::Actions& actions, bool executed) {
        for (const auto& action : actions) {
            Row row;
            row.executed = executed;
            // The handler lives for this one row. An action that gets no handler still adds a row,
            // with an empty label and NO_IMAGE, so the row count matches the actions.
            if (const std::unique_ptr<ItemHandler> handler = factory.createHandler(*action)) {
                // The display text: actions often carry no label of their own, only a name.
                handler->updateLabel();
                row.label = handler->getDisplayText();
                row.image = handler->getImageIndex();
            }
            shown.push_back(std::move(row));
        }
    };
    add(spider.getExecutedActions(), true);
    // The plan is appended in its stored order, with the next action at its end. Executed A, B and
    // plan D, C are listed as A, B, D, C, and C runs next.
    add(spider.getPlan(), false);
    return shown;
}

std::unique_ptr<SpiderItem> samplePlan(const SpiderItem& spider)
{
    std::unique_ptr<ScriptItem> copy = spider.clone();
    // The clone is released only once the cast has succeeded; if it fails, copy still owns the
    // item and frees it on return.
    auto* sample = dynamic_cast<SpiderItem*>(copy.get());
    if (!sample)
        return nullptr;
    static_cast<void>(copy.release());
    std::unique_ptr<SpiderItem> result(sample);
    result->buildPlan();
    return result;
}

} // namespace spiderplan

namespace spiderpage {

Enabled enabledControls(bool links, int targetType)
{
    // The values fill Enabled in declaration order: modes, filterDuplicates, frameName. All three
    // are bool, so reordering the fields would mix them up without a compile error.
    return { links, links, targetType == SpiderItem::TARGET_NAMED_FRAME };
}

bool isAddableExclusion(std::wstring_view text)
{
    // Tabs and line breaks count as blank too. An empty text gives npos like a blank one, while "
    // a " is accepted.
    return text.find_first_not_of(L" \t\r\n") != std::wstring_view::npos;
}

} // namespace spiderpage

// No label is set here, unlike in the other handlers, because getLabel() builds it on each call.
NavigationHandler::NavigationHandler(HandlerFactory& factory, Navigation& navigation)
    : ItemHandler(factory, navigation, DESCRIPTION)
    , m_navigation(navigation)
{
}

bool NavigationHandler::onCommand(unsigned command)
{
    if (command == COMMAND_COMPLETE_RECORDING) {
        // The view completes its browse now; the recording then takes this navigation's element.
        getDocument()->updateViews(HINT_FORCE_COMPLETION, nullptr);
        return true;
    }
    if (command != COMMAND_HIGHLIGHT)
        return ItemHandler::onCommand(command);
    highlightElement();
    return true;
}

bool NavigationHandler::isRecordingInto() const
{
    const ScriptEngine* engine = getScriptEngine();
    if (!engine || !engine->isRecording())
        return false;
    // Recording alone is not enough: the current state must be a RecordingState and name this
    // item's id, so other navigations in the tree give false.
    const auto* recording = dynamic_cast<const RecordingState*>(engine->getCurrentStatePtr().get());
    return recording && recording->getRecordingItemId() == getItemId();
}

int NavigationHandler::getImageIndex()
{
    // The playing image takes precedence over the filter images.
    if (isPlayingItem())
        return getPlayingImageIndex();
    // Without a selected reference the filter is not consulted, and the node keeps the base image.
    if (!m_navigation.getSelectedReference())
        return ItemHandler::getImageIndex();
    const std::wstring filter = m_navigation.getFilterType();
    if (filter == ElementFilter::FILTER_TYPE_BUTTONS)
        return BUTTONS_IMAGE;
    if (filter == ElementFilter::FILTER_TYPE_LINKS)
        return LINKS_IMAGE;
    if (filter == ElementFilter::FILTER_TYPE_IMAGES)
        return IMAGES_IMAGE;
    return ItemHandler::getImageIndex();
}

const std::wstring& NavigationHandler::getLabel()
{
    // The returned reference is to this member, so the next call overwrites the text a caller
    // holds. A hover on "Login" with index 2 gives "Login - Hover  (index = 2)"; index 0 is left
    // out.
    m_label = m_navigation.getValue();
    if (m_navigation.getEventType() == Navigation::EVENT_HOVER)
        m_label += HOVER_SUFFIX;
    if (const std::int32_t index = m_navigation.getIndex(); index > 0)
        m_label += format(INDEX_SUFFIX, index);
    const ScriptEngine* engine = getScriptEngine();
    // The label must be complete before this test: a navigation that already has a value, hover or
    // index is not waiting, and goes on to the playing test even during recording.
    if (engine && engine->isRecording() && m_label.empty()) {
        // Recording has not captured the element yet: the navigations its browse has made so far.
        const std::shared_ptr<BrowseContext> browse = BrowseContext::from(m_navigation.getLastBrowseContext());
        // A missing browse counts as no navigations and gives the label without a number; two
        // navigations give "< Waiting ... > (2)".
        const std::size_t navigations = browse ? browse->getNavigations().size() : 0;
        m_label = navigations > 0 ? format(WAITING_COUNT_LABEL, navigations) : std::wstring(WAITING_LABEL);
    } else if (isPlayingItem()) {
        m_label += downloadProgress();
    }
    return m_label;
}

std::wstring NavigationHandler::downloadProgress() const
{
    // The download handler answering the prompt the navigation raised sits below it, directly or
    // under one of its items.
    const auto progressOf = [](const ScriptItem& item) -> float {
        const auto* download = dynamic_cast<const DownloadHandlerItem*>(&item);
        return download ? download->getProgress() : 0.0F;
    };
    // The largest progress found on the two levels is used, and items that are not download
    // handlers count as 0.
    float progress = 0;
    for (const auto& child : m_navigation.getSubItems()) {
        progress = std::max(progress, progressOf(*child));
        for (const auto& grandchild : child->getSubItems())
            progress = std::max(progress, progressOf(*grandchild));
    }
    if (progress <= 0)
        return {};
    // Progress is a fraction, rounded up to a whole percent so that a download that has begun does
    // not read 0%: 0.004 becomes 1%.
    return format(PROGRESS_SUFFIX, static_cast<int>(std::ceil(progress * 100)));
}

Colour NavigationHandler::getTextColor() { return isRecordingInto() ? RECORDING_RED : ItemHandler::getTextColor(); }

std::optional<MenuEntries> NavigationHandler::createPopupMenu(const std::vector<long>& multiSelection)
{
    std::optional<MenuEntries> menu = ItemHandler::createPopupMenu(multiSelection);
    if (!menu || !isRecordingInto())
        return menu;
    // The entry goes at the end of the first group. In a menu without separators the search
    // returns the end, so the entry is appended.
    const auto separator
        = std::ranges::find_if(*menu, [](const MenuEntry& entry) { return entry.kind == MenuEntry::Kind::Separator; });
    menu->insert(separator, MenuEntry::command(COMMAND_COMPLETE_RECORDING, std::wstring(COMPLETE_RECORDING)));
    return menu;
}

void NavigationHandler::highlightElement()
{
    // Captures nothing, so the copy held by the later callback does not depend on this handler.
    const auto tell = [](std::wstring_view text) {
        static_cast<void>(MiscUtils::showMessage(std::wstring(text), MessageStyle::OK | MessageStyle::ICON_WARNING));
    };
    std::shared_ptr<ElementReference> reference = m_navigation.getSelectedReference();
    if (!reference) {
        tell(NO_REFERENCE);
        return;
    }
    // The search is handed the reference and not the navigation, so the navigation's regex setting
    // has to be put on the reference first.
    reference->setUseRegex(m_navigation.getUseRegex());
    DocumentCommandHost* commands = DocumentCommandHost::of(getHost());
    Browser* browser = m_navigation.getTargetBrowser();
    if (!commands || !browser) {
        tell(NOT_FOUND);
        return;
    }
    ScriptDocument* document = getDocument();
    // Worked out before the call below moves the reference away. Without a document the value is
    // used with its variables unexpanded.
    const std::wstring text = document ? document->expandVariables(reference->getValue()) : reference->getValue();
    // The answer may come after this handler is gone: it shows a message only.
    navigationhighlight::highlight(*commands, *browser, std::move(reference), text, [tell](bool found) {
        if (!found)
            tell(NOT_FOUND);
    });
}

FormPopulatorHandler::FormPopulatorHandler(HandlerFactory& factory, FormPopulator& populator)
    : ItemHandler(factory, populator, DESCRIPTION)
    , m_populator(populator)
{
    FormPopulatorHandler::updateLabel();
}

void FormPopulatorHandler::updateLabel()
{
    if (!m_populator.getFormName().empty()) {
        m_label = format(LABEL_NAMED, m_populator.getFormName());
        return;
    }
    // The form name has precedence over the index, which is stored from 0 and shown from 1: an
    // empty index gives "Populate Form 1" and "2" gives "Populate Form 3". Text that does not
    // start with a number, such as a variable reference, is shown as typed.
    const std::wstring& index = m_populator.getFormIndex();
    unsigned number = 0;
    if (index.empty() || std::swscanf(index.c_str(), L"%u", &number) == 1)
        m_label = format(LABEL_NUMBERED, static_cast<unsigned long>(number) + 1);
    else
        m_label = format(LABEL_TYPED, index);
}

void FormPopulatorHandler::afterDrop()
{
    if (!m_populator.getFormValues().empty())
        return;
    DocumentCommandHost* commands = DocumentCommandHost::of(getHost());
    if (!commands)
        return;
    // Part of the insertion: one Undo takes the populator away with its captured values.
    commands->recaptureForm(m_populator, KeepValues::No, Undo::Chained::Yes);
    if (ScriptDocument* document = getDocument())
        document->updateViews(HINT_REFRESH, nullptr);
    if (TreeCtrl* ctrl = getFactory().getTreeCtrl())
        if (const TreeNode node = getFactory().getTreeItem(this))
            ctrl->expand(node);
}

std::vector<ScriptItem*> FormPopulatorHandler::pasteItems(ItemList items)
{
    // The whole list is checked before anything is moved. A single item of another type sends all
    // of them, still intact, to the base class.
    for (const auto& item : items)
        if (!dynamic_cast<FormValue*>(item.get()))
            return ItemHandler::pasteItems(std::move(items));
    std::vector<ScriptItem*> pasted = appendItems(std::move(items));
    if (TreeCtrl* ctrl = getFactory().getTreeCtrl())
        if (const TreeNode node = getFactory().getTreeItem(this))
            ctrl->expand(node);
    if (ScriptDocument* document = getDocument())
        document->updateViews(HINT_REFRESH, nullptr);
    return pasted;
}

bool FormPopulatorHandler::onCommand(unsigned command)
{
    if (command != COMMAND_RECAPTURE)
        return ItemHandler::onCommand(command);
    // Unlike the capture in afterDrop(), this one follows no insertion, so it is not chained to an
    // earlier undo step.
    if (DocumentCommandHost* commands = DocumentCommandHost::of(getHost()))
        commands->recaptureForm(m_populator, KeepValues::Yes, Undo::Chained::No);
    if (ScriptDocument* document = getDocument())
        document->updateViews(HINT_REFRESH, nullptr);
    return true;
}

FormValueHandler::FormValueHandler(HandlerFactory& factory, FormValue& value)
    : ItemHandler(factory, value, DESCRIPTION)
    , m_value(value)
{
    updateLabel();
}

void FormValueHandler::updateLabel()
{
    // The value passes through shownValue together with the password flag and is not put into the
    // label directly. A field "user" holding "bob" at index 2 reads "user=bob (index=2)".
    m_label = m_value.getName() + (m_value.getUseRegex() ? L" ~ " : L"=")
        + shownValue(m_value.getValue(), m_value.isPassword());
    if (m_value.getIndex() > 0)
        m_label += format(L" (index=%d)", m_value.getIndex());
}

void FormValueHandler::highlightElement()
{
    const auto tell = [](std::wstring_view text) {
        static_cast<void>(MiscUtils::showMessage(std::wstring(text), MessageStyle::OK | MessageStyle::ICON_WARNING));
    };
    // The form is described by the parent populator, so the value cannot be looked up without one;
    // a null parent fails the cast as well.
    auto* populator = dynamic_cast<FormPopulator*>(m_value.getParent());
    if (!populator) {
        tell(NOT_IN_POPULATOR);
        return;
    }
    if (populator->isAnonymous()) {
        tell(ANONYMOUS_FORM);
        return;
    }
    DocumentCommandHost* commands = DocumentCommandHost::of(getHost());
    Browser* browser = populator->getTargetBrowser();
    if (!commands || !browser) {
        tell(NOT_RESOLVED);
        return;
    }
    ScriptDocument* document = getDocument();
    // The index may be a variable reference, so it is expanded before being read as a number.
    const std::wstring index
        = document ? document->expandVariables(populator->getFormIndex()) : populator->getFormIndex();
    // Counted from 0, one less than the populator's label shows. Empty or non-numeric text gives
    // 0, the first form.
    const unsigned long position = std::wcstoul(index.c_str(), nullptr, 10);
    const std::wstring script = formfield::highlightScript(
        m_value, populator->getFormName(), populator->getUseRegex(), static_cast<unsigned>(position));
    // The answer may come after this handler is gone: it shows messages only.
    commands->evaluateLater(*browser, script, [tell](std::optional<std::wstring> answer) {
        // A missing form has its own message. No answer, or one other than FOUND, is reported as
        // unresolved, and success shows no message.
        if (answer && *answer == formfield::NO_FORM)
            tell(NO_FORM_FOUND);
        else if (!answer || *answer != formfield::FOUND)
            tell(NOT_RESOLVED);
    });
}

bool FormValueHandler::onCommand(unsigned command)
{
    if (command == COMMAND_HIGHLIGHT) {
        highlightElement();
        return true;
    }
    if (command != COMMAND_ADD_LINKED_VARIABLE)
        return ItemHandler::onCommand(command);
    ScriptDocument* document = getDocument();
    if (!document)
        return true;
    const std::shared_ptr<Variable> variable
        = valuevariables::askForVariable(getHost(), *document, m_value.getName(), m_value.getValue(), true);
    // Without a variable the command ends here with the form value unchanged.
    if (!variable)
        return true;
    // Must come before the value is replaced below, since it is given the value the field held
    // until now.
    valuevariables::addLinkedVariable(getHost(), *document, variable, m_value.getValue());
    // Only an empty value is replaced by the reference; text already entered stays.
    if (m_value.getValue().empty())
        m_value.setValue(valuevariables::referenceTo(*variable));
    m_value.setModified(m_value.getId());
    getHost().setDocumentModified();
    document->updateViews(valuevariables::HINT_LINKED, nullptr);
    return true;
}

} // namespace ostrel
