#pragma once
// Our XMLHttpRequest hook for pages: it patches XMLHttpRequest.prototype's open, send and abort in
// a frame (so everything else of the page's requests - response, responseType, event listeners,
// synchronous requests - keeps working, and fetch is untouched) and reports each request as it is
// opened (state 0) and once as it ends, loaded, failed or aborted (state 4), with the URL as the
// page passed it and as the page resolved it. Reports go to a binding of the page's DevTools
// session; whatever arrives there is outside input (the page's own scripts can call it too).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

struct XhrReport {
    int state = 0; // 0 opened, 4 done or aborted
    std::wstring url; // as the page passed it to open
    std::wstring resolvedUrl; // against the document's address
};

class XhrHook {
public:
    // The name of the window function the hook reports through.
    static const char* const BINDING;
    // The script that installs the hook in a frame; running it again in the same document does
    // nothing.
    static const wchar_t* const SCRIPT;
    // A report as the page sent it; none for anything else (wrong shape, other states, a URL
    // past 8 KB of text).
    [[nodiscard]] static std::optional<XhrReport> parseReport(std::string_view payload);
};

} // namespace ostrel
