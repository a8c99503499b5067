/*
 * Turns the text of a keystroke item into key events and gets them to a window, either within
 * execute() or through a background KeySender. The foreground path sends and reports within the
 * call. The background path leaves the sender in m_sender and returns; onTick() then polls it on
 * the document's tick, passes its page keys on and closes it with stopBackground(). What is left
 * for that later report, such as the characters no key types, is held in members, since execute()
 * has long returned by then.
 */
#include "core/browser/KeysItem.h"
#include "base/Text.h"
#include "core/model/ItemNodes.h"

#include "core/browser/Browser.h"
#include "core/browser/KeySender.h"
#include "core/browser/KeyStrokes.h"
#include "core/engine/ExecutionContext.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/PropertyFields.h"
#include "core/model/ScriptDocument.h"
#include "base/Logging.h"

#include <system_error>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(KeysItem, "KeysItem", KeysItem::SCHEMA | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

namespace {
// Keys longer than this show cut, as do keys with a line break.
constexpr std::size_t KEYS_ITEM_SHOWN_KEYS = 50;

// "Send Keys [...]" with the keys (cut at the first line break or at 50 characters), then the
// delay and the window a background sender waits for.
std::wstring keysItemLabel(const KeysItem& item)
{
    // A line break decides the cut before the length is looked at: "abc" followed by a break and
    // "def" shows as "Send Keys [abc...]".
    const std::wstring& keys = item.getKeys();
    std::size_t cut = keys.find_first_of(L"\r\n");
    if (cut == std::wstring::npos && keys.size() >= KEYS_ITEM_SHOWN_KEYS)
        cut = KEYS_ITEM_SHOWN_KEYS;
    std::wstring label = cut != std::wstring::npos && cut > 0 ? format(L"Send Keys [%s...]", keys.substr(0, cut))
                                                              : format(L"Send Keys [%s]", keys);
    if (item.getRunInBackground()) {
        if (item.getDelaySeconds() > 0)
            label += format(L" after %d s ", static_cast<long>(item.getDelaySeconds()));
        if (!item.getWindowCaption().empty())
            label += format(L" to window %s", item.getWindowCaption());
    }
    return label;
}
} // namespace

// Its node: "P&lay" and a separator.
OSTREL_DESCRIBE_NODE(KeysItem,
    { .labelOf = nodeLabel<&keysItemLabel>, .menuId = 404, .pageId = 228, .image = 34, .play = NodePlay::PlayItem })

log4cpp::Category& KeysItem::log = logCategory("KeysItem");

KeysItem::KeysItem() { propertyTable().declare(); }

KeysItem::KeysItem(ScriptDocument* document)
    : Playable(document)
{
    propertyTable().declare();
}

// Defined here because the header only forward-declares KeySender, and unique_ptr needs the
// complete type to delete it. Members are destroyed in reverse order of declaration, so both
// connections are cut before the sender goes.
KeysItem::~KeysItem() = default;

const PropertyTable<KeysItem>& KeysItem::propertyTable()
{
    using P = ItemProperty<KeysItem>;
    // The names tie each stored value to its field on the property page below, so a rename has to
    // be made in both. The gates give the schema that introduced a value; the highest equals
    // SCHEMA, and a new property needs both raised together.
    static const P properties[] = {
        P(L"keys", &KeysItem::m_keys, L""),
        P(L"runInBackground", &KeysItem::m_runInBackground, false).since(FormatGate::Schema, 2),
        P(L"delaySeconds", &KeysItem::m_delaySeconds, 0).since(FormatGate::Schema, 2),
        P(L"windowCaption", &KeysItem::m_windowCaption, L"").since(FormatGate::Schema, 2),
        P(L"autoFocus", &KeysItem::m_autoFocus, false).since(FormatGate::Schema, 3),
    };
    static const PropertyTable<KeysItem> table(L"KeysItem", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(KeysItem,
    FieldPage { .caption = L"Keys", .templateId = 228, .order = FieldOrder::Listed, .resizable = true },
    {
        { L"keys",
            { .label = L"Enter the text you want to send:", .control = FieldControl::Lines, .controlId = 1115 } },
        { L"runInBackground",
            { .label = L"Run in Background",
                .control = FieldControl::Check,
                .controlId = 1444,
                .tip = L"Check this box to make the Keys Item execute in the background\r\nwhile your script continues "
                       L"playing.  Use this  when you need to handle a\r\ndialog or popup window that occurs later on "
                       L"that blocks the script from executing." } },
        // The arrows reach one less than the edit accepts.
        { L"delaySeconds",
            { .label = L"Wait for",
                .control = FieldControl::WholeNumber,
                .controlId = 1445,
                .maximum = 32768,
                .enabledBy = L"runInBackground",
                .enabledValue = 1,
                .suffix = L"Seconds",
                .arrowsId = 1447,
                .tip = L"Enter a number of seconds to wait before sending keystrokes here.\r\nThis can allow time for "
                       L"the window that you want to send the keystrokes to\r\nto appear and gain the focus." } },
        // The caption stays editable without the background: keys sent at once go to that window too.
        { L"windowCaption",
            { .label = L"Wait for Window with Focus",
                .control = FieldControl::Text,
                .controlId = 1446,
                .tip = L"Enter the title or caption of the window that you want key strokes to go to here.   "
                       L"Ostrel\r\nwill wait for the window to appear and gain focus before sending the keystrokes "
                       L"to it.\r\nLeave blank if you don't want to wait for a window." } },
        { L"autoFocus",
            { .label = L"Auto Focus / Auto Activate Window",
                .control = FieldControl::Check,
                .controlId = 1481,
                .enabledBy = L"runInBackground",
                .enabledValue = 1,
                .enabledAlsoBy = L"windowCaption",
                .enabledAlsoValue = 1 } },
    })

void KeysItem::serializePayload(CXArchive& archive, unsigned version)
{
    Playable::serializePayload(archive, version);
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

bool KeysItem::execute()
{
    ScriptDocument* document = getDocument();
    // Variables are expanded before parsing, so a variable whose value holds "{VK_TAB}" presses
    // Tab instead of typing the braces. Without a document the text is used as it stands.
    const std::wstring keys = document ? document->expandVariables(m_keys) : m_keys;
    ParsedKeys parsed = parseKeys(keys);
    for (const std::wstring& name : parsed.unknownNames)
        logError(log, UNKNOWN_KEY_TEXT, name);
    // Neither problem stops the send: "ab{VK_TAB" warns about the open brace and still types "ab".
    if (!parsed.unterminated.empty())
        warning(NO_BRACE_TEXT, parsed.unterminated);
    // Kept in a member because a background send reports these characters from a later tick, when
    // the parse result is gone.
    m_untypable.assign(parsed.untypable.begin(), parsed.untypable.end());
    if (!m_runInBackground && !m_windowCaption.empty()) {
        // Keys meant for a named window must never land in whatever else has the focus.
        if (!KeySender::sendToCaption(parsed.events, m_windowCaption))
            warning(NO_CAPTION_TEXT, m_windowCaption);
        else
            warnUntypable();
        return true;
    }
    // Empty keys that reach nowhere are no problem, so only real events bring the warning.
    // Untypable characters are reported for the desktop alone, because a page can take them as
    // text.
    if (!m_runInBackground) {
        const KeySender::Target target = KeySender::sendNow(parsed.events, getTargetBrowser(), mayTypeOnDesktop());
        if (target == KeySender::Target::Nowhere && !parsed.events.empty())
            warning(NOWHERE_TEXT);
        else if (target == KeySender::Target::Desktop)
            warnUntypable();
        return true;
    }
    // An item played again, in a loop for instance, may still have a sender from its last run;
    // that one is dropped before the new one starts, so there is one at most.
    stopBackground();
    try {
        // The desktop permission and the browser's windows are worked out here, once, and handed
        // over; a change made during the wait does not alter them.
        m_sender = std::make_unique<KeySender>(std::move(parsed.events), m_delaySeconds, m_windowCaption,
            mayTypeOnDesktop(), KeySender::desktopWindowsOf(getTargetBrowser()));
    } catch (const std::system_error&) {
        // std::system_error is what the standard library throws when a thread cannot start.
        // m_sender is still empty then, so the item does not count as sending.
        warning(THREAD_FAILED_TEXT);
        return true;
    }
    if (document) {
        // The tick brings the sender's outcome back to the document, as the sender itself records
        // nothing on this item.
        m_tickConnection = document->tickSignal.connect([this] { onTick(); });
        if (ScriptEngine* engine = getScriptEngine())
            m_stateConnection = engine->stateChangedSignal.connect([this] {
                // Whatever the new state is, the sender is only asked to stop here. Freeing it is
                // left to onTick() once a result is there.
                if (m_sender)
                    m_sender->requestStop();
            });
    }
    return true;
}

void KeysItem::onTick()
{
    if (!m_sender)
        return;
    // Without a desktop the thread only waited: the keys go to the page from here.
    if (const std::vector<KeyEvent> pageKeys = m_sender->takePageKeys(); !pageKeys.empty())
        if (KeySender::sendNow(pageKeys, getTargetBrowser(), false) == KeySender::Target::Nowhere)
            warning(NOWHERE_TEXT);
    // Empty means still waiting or typing, so the next tick looks again; false ends without a
    // record, true means sent. Page keys are taken before this check because stopBackground()
    // below would discard them with the sender.
    const std::optional<bool> result = m_sender->result();
    if (!result)
        return;
    if (*result) {
        logInfo(log, SENT_TEXT);
        if (m_sender->sentToDesktop())
            warnUntypable();
        // This item finished when execute() returned, so the result hangs on whatever executes
        // now, under this item's id. If nothing is executing, no record is made.
        ScriptEngine* engine = getScriptEngine();
        if (Playable* executing = engine ? engine->getCurrentExecutionContext() : nullptr)
            if (ExecutionContext* record = executing->createCascadeRecord(getId()))
                record->setStatus(ExecutionContext::UP);
    }
    // Reached for both outcomes, after the last use of m_sender. It disconnects the very slot that
    // is running, which Boost.Signals2 permits.
    stopBackground();
}

// Gives the answer for keys without a caption: yes with no browser, no for a browser without
// desktop windows, and otherwise yes unless an engine is there and runs silent.
bool KeysItem::mayTypeOnDesktop()
{
    Browser* browser = getTargetBrowser();
    if (!browser)
        return true;
    // A browser with no window on this display (the runner's engines, a view shown offscreen)
    // types into its own page.
    if (KeySender::desktopWindowsOf(browser).empty())
        return false;
    const ScriptEngine* engine = getScriptEngine();
    return !(engine && engine->getSilent());
}

void KeysItem::warnUntypable()
{
    if (!m_untypable.empty())
        warning(UNTYPABLE_TEXT, m_untypable);
}

void KeysItem::stopBackground()
{
    // The connections go first, so no tick or state change arrives for a sender being destroyed.
    // Calling this with nothing running does no harm, which execute() relies on.
    m_tickConnection.disconnect();
    m_stateConnection.disconnect();
    m_sender.reset();
}

} // namespace ostrel
