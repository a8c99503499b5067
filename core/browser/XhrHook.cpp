/*
 * Holds the script that reports a page's XMLHttpRequests and the parser for those reports. The
 * script sends a JSON array of state, URL as passed and URL as resolved, and parseReport turns
 * that text into an XhrReport or rejects it. The array order and the states 0 and 4 are agreed
 * between the two, so change them together.
 */
#include "core/browser/XhrHook.h"

#include "base/Text.h"

#include <nlohmann/json.hpp>

namespace ostrel {

namespace {
// Applies to each URL separately, counted in UTF-8 bytes; exactly 8192 is still accepted.
constexpr std::size_t MAX_URL_BYTES = 8192;
} // namespace

// The script spells this name out itself. If the two differ, it finds no function to report to and
// returns without patching anything.
const char* const XhrHook::BINDING = "__ostrelXhrReport";

// The binding is taken into the closure at once, so a page that later replaces the window's
// property changes nothing; a request ends once even when abort is followed by loadend.
const wchar_t* const XhrHook::SCRIPT = LR"((() => {
    const report = window.__ostrelXhrReport;
    if (typeof report !== 'function' || window.__ostrelXhrHooked) return;
    Object.defineProperty(window, '__ostrelXhrHooked', { value: true });
    const proto = XMLHttpRequest.prototype;
    const open = proto.open, send = proto.send, abort = proto.abort;
    const requests = new WeakMap();
    const tell = (state, url) => {
        let resolved = url;
        try { resolved = new URL(url, document.baseURI).href; } catch (e) {}
        try { report(JSON.stringify([state, url, resolved])); } catch (e) {}
    };
    const done = (request) => {
        const entry = requests.get(request);
        if (entry && !entry.done) { entry.done = true; tell(4, entry.url); }
    };
    proto.open = function (method, url) {
        const text = String(url);
        requests.set(this, { url: text, done: false });
        tell(0, text);
        return open.apply(this, arguments);
    };
    proto.send = function () {
        const request = this;
        this.addEventListener('loadend', () => done(request), { once: true });
        return send.apply(this, arguments);
    };
    proto.abort = function () {
        done(this);
        return abort.apply(this, arguments);
    };
})())";

std::optional<XhrReport> XhrHook::parseReport(std::string_view payload)
{
    // With exceptions turned off, malformed text gives a discarded value, which is not an array
    // and so fails the next test.
    const nlohmann::json report = nlohmann::json::parse(payload, nullptr, false);
    // The size is tested before the elements are read, and the types before they are converted
    // below.
    if (!report.is_array() || report.size() != 3 || !report[0].is_number_integer() || !report[1].is_string()
        || !report[2].is_string())
        return std::nullopt;
    // Read wide so that 4294967300 is refused; cut to 32 bits first, it would pass as 4.
    const auto state = report[0].get<long long>();
    const auto& url = report[1].get_ref<const std::string&>();
    const auto& resolved = report[2].get_ref<const std::string&>();
    if ((state != 0 && state != 4) || url.size() > MAX_URL_BYTES || resolved.size() > MAX_URL_BYTES)
        return std::nullopt;
    return XhrReport { static_cast<int>(state), fromUtf8(url), fromUtf8(resolved) };
}

} // namespace ostrel
