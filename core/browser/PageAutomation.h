#pragma once
// What page scripts may ask of the program through the window property "ostrel", and which pages
// may: only documents whose origin the user allowed (the preference "Automation Allowed Origins",
// empty by default) and the program's own pages (qrc:). Every call arrives as text from the page
// and is read as outside input: one JSON array, sizes capped, types checked, unknown methods
// refused. The property offers "version", info (a line in the "Message" log), result (the outcome
// a script run by an item hands back), getVariable and setVariable, the program's own calls
// openFile2, play, playAll, isPlaying, summary and eval, and whatever else the server names
// (PageCalls: in the program's window, the rest of its automation object). Calls with an answer
// give a promise: the page's call cannot wait for the program.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The origins a preference text names (separated by spaces, commas or semicolons), each as
// scheme://host[:port] with scheme and host in lower case and the scheme's default port dropped.
// An entry that is no such origin (a path, user name, query or another scheme than http and
// https) is left out and listed in rejected.
class OriginAllowList {
public:
    OriginAllowList() = default;
    explicit OriginAllowList(std::wstring_view preference);

    // The normalised form of an origin or URL-less origin text; none when it is not one.
    [[nodiscard]] static std::optional<std::string> normalize(std::string_view origin);
    // Whether a document of that origin (as the browser reports it) may have the property.
    [[nodiscard]] bool allows(std::string_view origin) const;
    // The program's own pages: their origin has the scheme of the program's resources.
    [[nodiscard]] static bool isProgramOrigin(std::string_view origin);

    [[nodiscard]] const std::set<std::string>& origins() const { return m_origins; }
    [[nodiscard]] const std::vector<std::string>& rejected() const { return m_rejected; }

private:
    std::set<std::string> m_origins;
    std::vector<std::string> m_rejected;
};

// What a server offers pages beyond the calls every server reads: methods (each a function of the
// property) and properties (read and set as the property's own), by name.
struct PageCalls {
    std::set<std::string> methods;
    std::set<std::string> properties;
    [[nodiscard]] bool offers(const std::string& name) const
    {
        return methods.contains(name) || properties.contains(name);
    }
};

struct AutomationCall {
    enum class Method {
        Info,
        Result,
        GetVariable,
        SetVariable,
        OpenFile,
        Play,
        PlayAll,
        IsPlaying,
        Summary,
        Eval,
        Other
    };
    long long id = 0; // the page's number for the promise of the answer
    Method method = Method::Info;
    // info: text; result: operation, output; variables: name (, value); openFile2: path; summary:
    // attribute; eval: text
    std::vector<std::wstring> texts;
    long status = 0; // result: the status; summary: the item's id
    // Other: the name of a call the server offers (PageCalls) and its arguments, a JSON array of
    // plain values (texts, numbers, true, false, null).
    std::string name;
    std::string arguments;
    // Whether the page waits for an answer (its call gives a promise).
    [[nodiscard]] bool isQuestion() const
    {
        return method == Method::GetVariable || method == Method::OpenFile || method == Method::IsPlaying
            || method == Method::Summary || method == Method::Eval || method == Method::Other;
    }
};

class ExecutionContexts;
struct FrameId;

class PageAutomation {
public:
    static constexpr std::size_t MAX_PAYLOAD_BYTES = 65536;
    static constexpr std::size_t MAX_TEXT_BYTES = 32768;
    // The name of the window function the property calls through (the page's binding).
    static const char* const BINDING;
    // The script that puts the property on a frame's window, with the calls every server reads and
    // those `offered`; it answers through REPLY_FUNCTION.
    [[nodiscard]] static std::wstring script(const PageCalls& offered = {});
    // The expression that resolves the page's promise number `id` with the text.
    [[nodiscard]] static std::wstring replyScript(long long id, std::wstring_view value);

    // The call as the page sent it: [id, method, arguments...]; none for anything else (a name
    // neither read by every server nor `offered`, arguments of other types).
    [[nodiscard]] static std::optional<AutomationCall> parseCall(
        std::string_view payload, const PageCalls& offered = {});

    using OriginCheck = std::function<bool(const std::string& origin)>;
    // Puts the property on the frame's document when its origin passes `allowed`, checked on the
    // document it goes into: that origin, or none when it was refused. Throws as executeFor.
    [[nodiscard]] static std::optional<std::string> installInto(
        ExecutionContexts& contexts, const FrameId& frame, const OriginCheck& allowed, const PageCalls& offered = {});
    // The call a page of `origin` sent, when its origin passes `allowed` and it is one served;
    // otherwise none, and `refuse` is given the reason (`served` names what the calls go to).
    [[nodiscard]] static std::optional<AutomationCall> admit(const std::string& origin, std::string_view payload,
        std::wstring_view served, const OriginCheck& allowed, const std::function<void(const std::wstring&)>& refuse,
        const PageCalls& offered = {});
};

} // namespace ostrel
