/*
 * Plays a message-box item and decides whether a received text is the box it stands for. Executing
 * it hands its id to the target browser and finishes at once; matching happens later, while other
 * items play. A cascading item also listens to the play document and the engine, and both signals
 * end in one scope check that withdraws the id from the browsers and stops listening. One static
 * property table drives both the archive and the XML form.
 */
#include "core/browser/MessageBoxItem.h"
#include "core/model/ItemNodes.h"

#include "core/browser/Browser.h"
#include "core/browser/BrowserDocument.h"
#include "core/browser/BrowserList.h"
#include "core/browser/MessageBoxResponses.h"
#include "core/browser/Response.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/PropertyFields.h"
#include "core/model/RegexUtils.h"
#include "core/model/ScriptDocument.h"
#include "base/GenericException.h"
#include "base/Logging.h"

namespace ostrel {

// The schema gates in propertyTable() run up to SCHEMA: cascade, the newest field, has gate 5 and
// SCHEMA is 5. A field added under a higher gate needs SCHEMA raised with it.
OSTREL_IMPLEMENT_SERIAL(
    MessageBoxItem, "MessageBoxItem", MessageBoxItem::SCHEMA | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

namespace {
// "Confirm - " for a box with OK and Cancel, else "Message - ", then the message.
std::wstring messageBoxItemLabel(const MessageBoxItem& item)
{
    // Only the lowest bit of the type decides: 0x21 & 1 is 1, a confirm, while the default 48
    // (0x30) & 1 is 0, a message.
    return ((item.getType() & 1u) != 0 ? L"Confirm - " : L"Message - ") + item.getMessage();
}
// A cascading item shows an image of its own.
int messageBoxItemImage(const MessageBoxItem& item) { return item.getCascade() != 0 ? 85 : 56; }
} // namespace

// Its node: "P&lay" and a separator.
OSTREL_DESCRIBE_NODE(MessageBoxItem,
    { .labelOf = nodeLabel<&messageBoxItemLabel>,
        .menuId = 416,
        .pageId = 411,
        .image = 56,
        .imageOf = nodeImage<&messageBoxItemImage>,
        .play = NodePlay::PlayItem })

log4cpp::Category& MessageBoxItem::log = logCategory("MessageBoxItem");

MessageBoxItem::MessageBoxItem() { propertyTable().declare(); }

// The fields not passed keep the header's initial values: exact match, a 5 second wait and no
// cascade.
MessageBoxItem::MessageBoxItem(
    ScriptDocument* document, const std::wstring& message, std::uint32_t type, std::uint32_t response)
    : Playable(document)
    , m_response(response)
    , m_type(type)
    , m_message(message)
{
    propertyTable().declare();
}

// Destroying the scoped connections disconnects both slots, which capture this, so later signals
// do not call into a destroyed item.
MessageBoxItem::~MessageBoxItem() = default;

const PropertyTable<MessageBoxItem>& MessageBoxItem::propertyTable()
{
    using P = ItemProperty<MessageBoxItem>;
    // The defaults here repeat the member initializers in the header; change the two together.
    static const P properties[] = {
        P(L"message", &MessageBoxItem::m_message, L"").xml(L"message", XmlWrite::Always, 1),
        P(L"type", &MessageBoxItem::m_type, DEFAULT_TYPE).xml(L"type", XmlWrite::Always, 0),
        P(L"response", &MessageBoxItem::m_response, RESPONSE_OK).since(FormatGate::Schema, 2),
        P(L"useRegex", &MessageBoxItem::m_useRegex, false).since(FormatGate::Schema, 3),
        P(L"waitTimeSeconds", &MessageBoxItem::m_waitTimeSeconds, DEFAULT_WAIT_SECONDS).since(FormatGate::Schema, 4),
        P(L"cascade", &MessageBoxItem::m_cascade, CASCADE_BEHAVIOR_NONE).since(FormatGate::Schema, 5),
    };
    static const PropertyTable<MessageBoxItem> table(L"MessageBoxItem", properties);
    return table;
}

// A box recorded under a response is a record of what happened, not a setting: its page is greyed.
OSTREL_DESCRIBE_FIELDS(MessageBoxItem,
    FieldPage { .caption = L"Message Box",
        .templateId = 411,
        .intro = L"MessageBox items program Ostrel to provide the response that you specify to Message and "
                 L"Confirmation boxes that match the message you specify.",
        .order = FieldOrder::Listed,
        .greyedWhenInactive = true },
    {
        { L"message",
            { .label = L"Message",
                .control = FieldControl::Text,
                .controlId = 1115,
                .tip = L"The text of the message this MessageBox applies to.  When playing,\r\nthe Message Box Item "
                       L"will provide the response you specify only\r\nto Message Boxes that match this message." } },
        { L"response",
            { .control = FieldControl::Radio,
                .controlId = 1093,
                .choices = L"Ok|Cancel",
                .group = L"Response",
                .choiceIds = { 1093, 1094 },
                .firstValue = static_cast<std::int32_t>(MessageBoxItem::RESPONSE_OK),
                .tip = L"The response provided to the Message Box" } },
        { L"useRegex",
            { .label = L"Use Regex Match",
                .control = FieldControl::Check,
                .controlId = 1388,
                .tip = L"Check this box to use the Message Box Text as a regular expression when matching messages "
                       L"in playback" } },
        { L"waitTimeSeconds",
            { .label = L"Wait",
                .control = FieldControl::Text,
                .controlId = 1414,
                .suffix = L"seconds before providing response",
                .tip = L"The time in seconds that the Message Box will display for in playback.   You can enter "
                       L"variables here, but you may receive playback warnings if the evaluated expression does not "
                       L"yield an integer on playback." } },
        { L"cascade", { .label = L"Cascade to Following Items", .control = FieldControl::Check, .controlId = 1438 } },
    })

void MessageBoxItem::serializePayload(CXArchive& archive, unsigned version)
{
    Playable::serializePayload(archive, version);
    // The base class's data comes first in the archive, so the order of these two calls is part of
    // the stored format.
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

std::wstring MessageBoxItem::toXml() const { return Playable::toXml() + propertyTable().toXml(*this); }

// An item without a parent counts as active, since the cast of a null pointer is null.
bool MessageBoxItem::isActive() { return dynamic_cast<Response*>(getParent()) == nullptr; }

bool MessageBoxItem::execute()
{
    Browser* browser = getTargetBrowser();
    auto* responses = browser ? browser->as<MessageBoxResponses>() : nullptr;
    if (!responses) {
        // The item still reports itself finished, so a missing or unsuitable browser costs a
        // warning and does not hold up the script.
        warning(NO_BROWSER_TEXT);
        return true;
    }
    responses->AddMessageBoxResponse(getId());
    ScriptDocument* document = getDocument();
    // A cascading item played again while still in scope registers its id again but keeps the
    // connections it has. Once checkScope() has dropped them, the next play connects anew.
    if (m_cascade == CASCADE_BEHAVIOR_CASCADE && document && !m_itemPlayedConnection.connected()) {
        auto& play = *getPlayDocument();
        m_itemPlayedConnection = play.itemPlayedSignal.connect([this](Playable* played) { afterItemPlay(played); });
        if (ScriptEngine* engine = play.getScriptEngine())
            m_stateChangeConnection = engine->stateChangedSignal.connect([this] { onStateChange(); });
    }
    return true;
}

// Variables are expanded at the time of the box, in the context of the item playing then, because
// this item has usually finished by that time. Without a document the message is compared as
// stored.
bool MessageBoxItem::checkMatch(const std::wstring& received)
{
    ScriptDocument* document = getDocument();
    std::wstring expected = m_message;
    if (document) {
        auto& play = *getPlayDocument();
        ScriptEngine* engine = play.getScriptEngine();
        Playable* playing = engine ? engine->getCurrentPlayingItem() : nullptr;
        expected = play.expandVariables(m_message, playing ? playing->getCurrentContext() : nullptr);
    }
    // The whole text must be equal: the message "Saved" does not match a box saying "Saved 3
    // rows".
    if (!m_useRegex)
        return expected == received;
    // The expression is the expanded message, so the values of variables are read as regex syntax
    // too: one holding a.c lets the box "abc" match.
    try {
        return MiscUtils::checkRegexMatch(received, expected, MiscUtils::RegexCase::Sensitive);
    } catch (const GenericException& error) {
        warning(REGEX_ERROR_TEXT, expected, error.getMessage());
        return false;
    }
}

void MessageBoxItem::afterItemPlay(Playable* played) { checkScope(played); }

void MessageBoxItem::onStateChange()
{
    ScriptEngine* engine = getScriptEngine();
    checkScope(engine ? engine->getCurrentPlayingItem() : nullptr);
}

void MessageBoxItem::checkScope(Playable* item)
{
    // With no item to judge by, as when the engine has no current one, the registration and both
    // connections stay.
    if (!item || isInScope(item))
        return;
    logInfo(log, OUT_OF_SCOPE_TEXT, getId());
    ScriptDocument* document = getDocument();
    BrowserDocument* browsers = document ? document->find<BrowserDocument>() : nullptr;
    // The item does not remember which browser it registered with, so the id is withdrawn from
    // each listed browser that takes responses.
    if (BrowserList* list = browsers ? browsers->getBrowserList() : nullptr)
        list->visitAll([this](Browser* browser) {
            if (auto* responses = browser ? browser->as<MessageBoxResponses>() : nullptr)
                responses->RemoveMessageBoxResponse(getId());
        });
    // Disconnecting from inside a slot is safe: signals2 keeps the slot alive until it returns.
    m_itemPlayedConnection.disconnect();
    // Both connections go together: with this one left, each state change would repeat the
    // withdrawal for an item already out of scope.
    m_stateChangeConnection.disconnect();
}

} // namespace ostrel
