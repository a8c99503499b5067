/*
 * Builds the script that gives a page the "ostrel" property and reads the calls the page sends
 * back through it. installInto runs the script in a frame whose origin passes the caller's check;
 * a call then comes back as JSON text, admit checks the origin again, parseCall turns the text
 * into an AutomationCall, and replyScript makes the expression that resolves the page's promise
 * under the same id. OriginAllowList reduces the user's preference to normalised origins to
 * compare with. The script and the parser must agree on names, argument order and types, so a call
 * changed in one must change in the other.
 */
#include "core/browser/PageAutomation.h"

#include "core/browser/ExecutionContexts.h"

#include "core/model/Version.h"
#include "base/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace ostrel {

namespace {

constexpr int MAX_NESTING = 1; // one flat array

std::string lower(std::string_view text)
{
    std::string result(text);
    // tolower is undefined for negative values, so each byte goes through unsigned char first.
    std::transform(result.begin(), result.end(), result.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool isHostChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'; }

bool isIpv6Char(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }

// Arrays or objects nested deeper than the call's one level are refused before the parser (which
// recurses) sees them; brackets inside strings do not count.
bool nestsAtMost(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and expose the brackets behind it.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 1, [1,"info","x"] passes and [1,"info",["x"]] stops at the second
            // bracket.
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

bool isText(const nlohmann::json& value)
{
    // The cap counts UTF-8 bytes, not characters.
    return value.is_string() && value.get_ref<const std::string&>().size() <= PageAutomation::MAX_TEXT_BYTES;
}

// A name a page may call: letters, digits and underscores, as the program's own names are.
bool isCallName(const std::string& name)
{
    return !name.empty() && name.size() <= 64 && std::isalpha(static_cast<unsigned char>(name.front()))
        && std::all_of(
            name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The calls every server reads, each with its own argument types: never read as one offered.
bool isOwnCall(std::string_view name)
{
    // "version" is listed although parseCall has no branch for it: the page holds it as a plain
    // value and sends nothing to read it.
    static constexpr std::string_view OWN[] = { "info", "result", "getVariable", "setVariable", "openFile2", "play",
        "playAll", "isPlaying", "summary", "eval", "version" };
    return std::find(std::begin(OWN), std::end(OWN), name) != std::end(OWN);
}

// The names as a JavaScript array of strings (each a call name: nothing to escape).
std::wstring nameArray(const std::set<std::string>& names)
{
    // The size is 1 while only the bracket is there, so the first name gets no comma: a and b give
    // ['a','b'], no names give [].
    std::wstring array = L"[";
    for (const std::string& name : names)
        if (isCallName(name) && !isOwnCall(name))
            array += (array.size() > 1 ? L",'" : L"'") + fromUtf8(name) + L"'";
    return array + L"]";
}

} // namespace

const char* const PageAutomation::BINDING = "__ostrelAutomation";

OriginAllowList::OriginAllowList(std::wstring_view preference)
{
    std::string entry;
    const std::string text = toUtf8(preference);
    // Ends one entry. Separators in a row leave the entry empty and add nothing, and two spellings
    // of one origin collapse in the set.
    const auto flush = [&] {
        if (entry.empty())
            return;
        if (auto origin = normalize(entry))
            m_origins.insert(std::move(*origin));
        else
            m_rejected.push_back(entry);
        entry.clear();
    };
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == ';')
            flush();
        else
            entry += c;
    }
    // The last entry has no separator behind it to end it.
    flush();
}

std::optional<std::string> OriginAllowList::normalize(std::string_view origin)
{
    const std::size_t separator = origin.find("://");
    if (separator == std::string_view::npos)
        return std::nullopt;
    const std::string scheme = lower(origin.substr(0, separator));
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    std::string_view authority = origin.substr(separator + 3);
    if (authority.ends_with('/'))
        authority.remove_suffix(1); // "https://host/" names the same origin; any other path does not
    if (authority.empty())
        return std::nullopt;
    std::string_view host;
    std::string_view rest;
    if (authority.front() == '[') {
        const std::size_t close = authority.find(']');
        // close is 1 for "[]", an address with nothing in it.
        if (close == std::string_view::npos || close == 1)
            return std::nullopt;
        // The brackets stay part of the host, so a port can follow without being confused with the
        // address's own colons.
        host = authority.substr(0, close + 1);
        if (!std::all_of(host.begin() + 1, host.end() - 1, isIpv6Char))
            return std::nullopt;
        rest = authority.substr(close + 1);
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view {} : authority.substr(colon);
        if (host.empty() || !std::all_of(host.begin(), host.end(), isHostChar))
            return std::nullopt;
    }
    std::string result = scheme + "://" + lower(host);
    if (rest.empty())
        return result;
    // A colon and one to five digits, which keeps stol below from overflowing; 65536 gets through
    // here and is refused by the range check.
    if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6)
        return std::nullopt;
    const std::string_view digits = rest.substr(1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    const long port = std::stol(std::string(digits));
    if (port < 1 || port > 65535)
        return std::nullopt;
    if ((scheme == "http" && port == 80) || (scheme == "https" && port == 443))
        return result;
    return result + ":" + std::to_string(port);
}

bool OriginAllowList::allows(std::string_view origin) const
{
    // An origin that does not normalise, such as the "null" of an opaque origin, is refused
    // whatever the list holds, and an empty list allows nothing.
    const auto normalized = normalize(origin);
    return normalized && m_origins.contains(*normalized);
}

// A separate test because normalize accepts http and https only, so allows is false for these
// pages even if the preference names them.
bool OriginAllowList::isProgramOrigin(std::string_view origin)
{
    return lower(origin.substr(0, std::min<std::size_t>(origin.size(), 4))) == "qrc:";
}

// Does nothing when the binding is absent or the property is already there, so the binding must
// exist first and a second run is harmless. Calls are numbered from 1; ask keeps the promise's
// resolver under that number, send keeps none. The "| 0" conversions make sure that parseCall gets
// 32-bit integers. Offered names already in the object, inherited ones included, are skipped. A
// reply removes its resolver, so one with an unknown or used number is ignored, as happens when a
// property set is answered.
std::wstring PageAutomation::script(const PageCalls& offered)
{
    // The binding is taken into the closure at once; the property cannot be replaced or
    // changed by the page's scripts, and goes with the document.
    return LR"((() => {
    const call = window.__ostrelAutomation;
    if (typeof call !== 'function' || Object.getOwnPropertyDescriptor(window, 'ostrel')) return;
    const pending = new Map();
    let next = 1;
    const send = (method, args) => {
        const id = next++;
        call(JSON.stringify([id, method].concat(args)));
        return id;
    };
    const text = (value) => (value === undefined || value === null) ? 'null' : String(value);
    const ask = (method, args) => new Promise((resolve) => pending.set(send(method, args), resolve));
    const plain = (value) => (value === undefined) ? null
        : (typeof value === 'number' || typeof value === 'boolean' || value === null) ? value : String(value);
    const api = {
        version: ')"
        + std::to_wstring(FORMAT_VERSION_CODE) + LR"(',
        info: (message) => { send('info', [text(message)]); },
        result: (operation, status, output) => { send('result', [text(operation), Number(status) | 0, text(output)]); },
        getVariable: (name) => ask('getVariable', [text(name)]),
        setVariable: (name, value) => { send('setVariable', [text(name), text(value)]); },
        openFile2: (path) => ask('openFile2', [text(path)]),
        play: () => { send('play', []); },
        playAll: () => { send('playAll', []); },
        isPlaying: () => ask('isPlaying', []),
        summary: (id, attribute) => ask('summary', [Number(id) | 0, text(attribute)]),
        eval: (value) => ask('eval', [text(value)]),
    };
    )" + nameArray(offered.methods)
        + LR"(.forEach((name) => {
        if (!(name in api)) api[name] = (...args) => ask(name, args.map(plain));
    });
    )" + nameArray(offered.properties)
        + LR"(.forEach((name) => {
        if (!(name in api)) Object.defineProperty(api, name, { enumerable: true,
            get: () => ask(name, []), set: (value) => { send(name, [plain(value)]); } });
    });
    Object.freeze(api);
    Object.defineProperty(window, '__ostrelAutomationReply', { value: (id, value) => {
        const resolve = pending.get(id);
        if (resolve) { pending.delete(id); resolve(value); }
    } });
    Object.defineProperty(window, 'ostrel', { value: api, enumerable: false });
})())";
}

std::wstring PageAutomation::replyScript(long long id, std::wstring_view value)
{
    // Dumping the value as a JSON string escapes quotes and backslashes, so it cannot end the
    // literal early: id 3 and a"b give the arguments 3, "a\"b". Invalid UTF-8 is replaced, where
    // the default handler would throw.
    const std::string literal
        = nlohmann::json(toUtf8(value)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return L"window.__ostrelAutomationReply && window.__ostrelAutomationReply(" + std::to_wstring(id) + L", "
        + fromUtf8(literal) + L")";
}

std::optional<AutomationCall> PageAutomation::parseCall(std::string_view payload, const PageCalls& offered)
{
    // Both limits come before the parse, so its memory and recursion are bounded whatever the page
    // sends.
    if (payload.size() > MAX_PAYLOAD_BYTES || !nestsAtMost(payload, MAX_NESTING))
        return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which the array test below
    // turns away.
    const nlohmann::json call = nlohmann::json::parse(payload, nullptr, false);
    if (!call.is_array() || call.size() < 2 || !call[0].is_number_integer() || !call[1].is_string())
        return std::nullopt;
    const auto id = call[0].get<long long>();
    if (id < 0)
        return std::nullopt;
    AutomationCall result;
    result.id = id;
    const std::string& method = call[1].get_ref<const std::string&>();
    const std::size_t arguments = call.size() - 2;
    // Converts the arguments at the given positions, in that order. Callers test the argument
    // count first, so the positions exist. A failure may leave texts half filled, but then no
    // later branch takes the same name and the result is dropped.
    const auto texts = [&](std::initializer_list<std::size_t> at) {
        for (const std::size_t index : at) {
            if (!isText(call[index]))
                return false;
            result.texts.push_back(fromUtf8(call[index].get_ref<const std::string&>()));
        }
        return true;
    };
    if (method == "info" && arguments == 1 && texts({ 2 })) {
        result.method = AutomationCall::Method::Info;
    } else if (method == "getVariable" && arguments == 1 && texts({ 2 })) {
        result.method = AutomationCall::Method::GetVariable;
    } else if (method == "setVariable" && arguments == 2 && texts({ 2, 3 })) {
        result.method = AutomationCall::Method::SetVariable;
    } else if (method == "result" && arguments == 3 && call[3].is_number_integer() && texts({ 2, 4 })) {
        const auto status = call[3].get<long long>();
        // The range of a 32-bit signed integer, since long has only 32 bits on some platforms.
        if (status < -2147483648LL || status > 2147483647LL)
            return std::nullopt;
        result.method = AutomationCall::Method::Result;
        result.status = static_cast<long>(status);
    } else if (method == "openFile2" && arguments == 1 && texts({ 2 })) {
        result.method = AutomationCall::Method::OpenFile;
    } else if (method == "play" && arguments == 0) {
        result.method = AutomationCall::Method::Play;
    } else if (method == "playAll" && arguments == 0) {
        result.method = AutomationCall::Method::PlayAll;
    } else if (method == "isPlaying" && arguments == 0) {
        result.method = AutomationCall::Method::IsPlaying;
    } else if (method == "summary" && arguments == 2 && call[2].is_number_integer() && texts({ 3 })) {
        const auto item = call[2].get<long long>();
        if (item < 0 || item > 2147483647LL)
            return std::nullopt;
        result.method = AutomationCall::Method::Summary;
        result.status = static_cast<long>(item);
    } else if (method == "eval" && arguments == 1 && texts({ 2 })) {
        // Fixed names with a wrong count or type also reach this test, and isOwnCall refuses them
        // even if the server offers the same name.
        result.method = AutomationCall::Method::Eval;
    } else if (offered.offers(method) && isCallName(method) && !isOwnCall(method)
        && std::all_of(call.begin() + 2, call.end(), [](const nlohmann::json& value) {
               return isText(value) || value.is_number() || value.is_boolean() || value.is_null();
           })) {
        result.method = AutomationCall::Method::Other;
        result.name = method;
        // Everything after the method, again as an array: [4,"zoom",1,true] gives "[1,true]".
        // Reading a property gives "[]" and setting it gives one value, which is how the server
        // tells them apart.
        result.arguments = nlohmann::json(std::vector<nlohmann::json>(call.begin() + 2, call.end())).dump();
    } else {
        return std::nullopt;
    }
    return result;
}

std::optional<std::string> PageAutomation::installInto(
    ExecutionContexts& contexts, const FrameId& frame, const OriginCheck& allowed, const PageCalls& offered)
{
    // The check stores the origin before deciding, so the caller gets exactly the text that was
    // tested.
    std::string origin;
    if (!contexts.executeFor(frame, script(offered), [&allowed, &origin](const std::string& of) {
            origin = of;
            return allowed(of);
        }))
        return std::nullopt;
    return origin;
}

std::optional<AutomationCall> PageAutomation::admit(const std::string& origin, std::string_view payload,
    std::wstring_view served, const OriginCheck& allowed, const std::function<void(const std::wstring&)>& refuse,
    const PageCalls& offered)
{
    // Only the text for the message is cut to 200 bytes; the check below sees the whole origin.
    const std::wstring shown = fromUtf8(origin.substr(0, 200));
    const std::wstring to(served);
    // The origin is tested before the payload is parsed, so a page that is not allowed never
    // reaches the parser. Each refusal calls refuse once.
    if (!allowed(origin)) {
        refuse(format(L"A call to %s from a page of %s was refused: the origin is not allowed", to, shown));
        return std::nullopt;
    }
    std::optional<AutomationCall> call = parseCall(payload, offered);
    if (!call)
        refuse(format(L"A call to %s from %s was refused: it is not one %s serves", to, shown, to));
    return call;
}

} // namespace ostrel
