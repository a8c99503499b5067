#pragma once
// The message-box items a browser's page is expected to raise boxes for, and the answer the
// playing script gives to a box: the first registered item, by ascending id, whose message
// matches. Shared by the embedded view and the off-screen engine; each shows (or not) what it
// answers in its own way. Thread: the browser's.

#include "core/browser/MessageBoxResponses.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

namespace ostrel {

class BrowseContext;
class PlayDocument;

class MessageBoxAnswers {
public:
    static constexpr long DEFAULT_WAIT_SECONDS = 5;
    static constexpr std::wstring_view BAD_WAIT_TEXT = L"Unable to parse time to wait '%s' to valid, positive integer";
    static constexpr std::wstring_view UNEXPECTED_TEXT = L"Unexpected Message Box displayed [%s].";

    struct Answer {
        long itemId = 0;
        std::uint32_t response = 1; // the button: 1 OK, 2 Cancel
        long waitSeconds = DEFAULT_WAIT_SECONDS; // how long the answer shows before it is given
        bool cascades = false;
    };

    void add(long id) { m_expected.insert(id); }
    void remove(long id) { m_expected.erase(id); }
    [[nodiscard]] const std::set<long>& expected() const { return m_expected; }

    // While the document's engine plays: the answer of the first expected item matching the box;
    // nothing when none matches or nothing plays. A wait that is no positive whole number after
    // variables are expanded leaves a warning on the playing item and is 5 seconds.
    [[nodiscard]] std::optional<Answer> find(PlayDocument* document, const PageMessageBox& box);
    // The answer was given: a cascading item stays registered and the item executing now records
    // the cascade (status UP); any other item is used once.
    void settle(PlayDocument* document, const Answer& answer);
    // Keeps the answered box, with the answer given, among the browse's messages.
    static void keep(PlayDocument* document, BrowseContext* context, const PageMessageBox& box, std::uint32_t result);
    // A box nothing expected while the engine plays: the playing item records UNEXPECTED_TEXT.
    static void warnUnexpected(PlayDocument* document, const PageMessageBox& box);
    // Whether the document's engine plays now.
    [[nodiscard]] static bool isPlaying(PlayDocument* document);

private:
    std::set<long> m_expected;
};

} // namespace ostrel
