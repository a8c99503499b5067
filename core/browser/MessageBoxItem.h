#pragma once
// One message box a page is expected to raise while the script plays, by its text, and the
// answer to give it. Playing the item registers it with its target browser; the browser then
// answers a matching box with the item's response (MessageBoxAnswers). A non-cascading item
// answers one box; a cascading one stays registered until play leaves its step, test or suite.
// Recording makes these items from the boxes a page raises.

#include "core/engine/Playable.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class MessageBoxItem : public Playable {
    OSTREL_DECLARE_SERIAL(MessageBoxItem)
public:
    static constexpr std::uint32_t SCHEMA = 5;
    static constexpr std::int32_t CASCADE_BEHAVIOR_NONE = 0;
    static constexpr std::int32_t CASCADE_BEHAVIOR_CASCADE = 1;
    // Button ids of the answer.
    static constexpr std::uint32_t RESPONSE_OK = 1;
    static constexpr std::uint32_t RESPONSE_CANCEL = 2;
    static constexpr std::wstring_view DEFAULT_WAIT_SECONDS = L"5";
    static constexpr std::uint32_t DEFAULT_TYPE = 48;
    static constexpr std::wstring_view NO_BROWSER_TEXT
        = L"Cannot show MessageBox:  no active browser or incorrect browser type";
    static constexpr std::wstring_view REGEX_ERROR_TEXT = L"Unable to match MessageBox message - regex error %s : %s";
    static constexpr std::wstring_view OUT_OF_SCOPE_TEXT
        = L"Item %d is out of scope - clearing handlers from browser list and disconnecting";

    MessageBoxItem();
    MessageBoxItem(ScriptDocument* document, const std::wstring& message, std::uint32_t type, std::uint32_t response);
    ~MessageBoxItem() override;

    [[nodiscard]] const std::wstring& getMessage() const { return m_message; }
    void setMessage(const std::wstring& message) { m_message = message; }
    [[nodiscard]] std::uint32_t getType() const { return m_type; }
    void setType(std::uint32_t type) { m_type = type; }
    [[nodiscard]] std::uint32_t getResponse() const { return m_response; }
    void setResponse(std::uint32_t response) { m_response = response; }
    [[nodiscard]] bool getUseRegex() const { return m_useRegex; }
    void setUseRegex(bool useRegex) { m_useRegex = useRegex; }
    [[nodiscard]] const std::wstring& getWaitTimeSeconds() const { return m_waitTimeSeconds; }
    void setWaitTimeSeconds(const std::wstring& seconds) { m_waitTimeSeconds = seconds; }
    [[nodiscard]] std::int32_t getCascade() const { return m_cascade; }
    void setCascade(std::int32_t cascade) { m_cascade = cascade; }

    // False under a recorded response: a box recorded there is not played.
    bool isActive() override;
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    // Registers the item with its target browser; always finishes at once.
    bool execute() override;
    // Whether the received text is the box this item expects: the message with variables
    // expanded, equal (case-sensitive) or, with useRegex, a matching expression. An invalid
    // expression leaves a warning and matches nothing.
    [[nodiscard]] bool checkMatch(const std::wstring& received);
    // A cascading item leaves every browser once play is past its scope.
    virtual void afterItemPlay(Playable* played);
    virtual void onStateChange();

    [[nodiscard]] std::wstring toXml() const override;
    [[nodiscard]] static const PropertyTable<MessageBoxItem>& propertyTable();

    static log4cpp::Category& log;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;
    void checkScope(Playable* item);

private:
    std::int32_t m_cascade = CASCADE_BEHAVIOR_NONE;
    std::wstring m_waitTimeSeconds { DEFAULT_WAIT_SECONDS };
    bool m_useRegex = false;
    std::uint32_t m_response = RESPONSE_OK;
    std::uint32_t m_type = DEFAULT_TYPE;
    std::wstring m_message;
    boost::signals2::scoped_connection m_itemPlayedConnection;
    boost::signals2::scoped_connection m_stateChangeConnection;
};

} // namespace ostrel
