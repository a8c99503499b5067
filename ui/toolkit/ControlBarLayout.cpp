/*
 * Converts docking bars to a single line of text and back, and computes bar ids and heights
 * without touching a widget. Parsing splits from the outside inwards: bars, then id and pages,
 * then class and title. This works because titles are escaped before they are joined and unescaped
 * only after the last split. The functions keep no state between calls; the caller supplies the
 * ids in use and the log.
 */
#include "ui/toolkit/ControlBarLayout.h"
#include "base/Logging.h"

namespace ostrel::ControlBarLayout {

namespace {

constexpr std::wstring_view RESERVED = L"%,:;=";

// Empty pieces are kept, so n separators give n + 1 pieces and an empty text gives one empty
// piece. Callers rely on this: "5=a=b" yields three parts and is refused. The pieces are views
// into `text`, which must outlive them.
std::vector<std::wstring_view> split(std::wstring_view text, wchar_t separator)
{
    std::vector<std::wstring_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start));
        if (end == std::wstring_view::npos)
            return pieces;
        start = end + 1;
    }
}

// Accepts decimal digits only, with no sign or blanks. The limit of nine digits keeps the value at
// 999999999 or less, so a 32-bit unsigned cannot overflow. `id` is left alone on failure.
bool parseId(std::wstring_view text, unsigned& id)
{
    if (text.empty() || text.size() > 9)
        return false;
    unsigned value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    id = value;
    return true;
}

int hexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

} // namespace

// A title "a:b" becomes "a%3Ab", as ":" is 0x3A. "%" is itself reserved, so a title that really
// contains "%3A" is written "%253A" and comes back unchanged. Two hex digits are enough because
// the reserved characters are all ASCII.
std::wstring escapeTitle(std::wstring_view title)
{
    std::wstring out;
    for (wchar_t c : title) {
        if (RESERVED.find(c) != std::wstring_view::npos) {
            constexpr wchar_t HEX[] = L"0123456789ABCDEF";
            out += L'%';
            out += HEX[(c >> 4) & 0xF];
            out += HEX[c & 0xF];
        } else
            out += c;
    }
    return out;
}

std::wstring unescapeTitle(std::wstring_view text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the encodings escapeTitle writes are decoded; any other "%" stays as it was.
        if (text[i] == L'%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            const auto c = static_cast<wchar_t>(high * 16 + low);
            // A bad digit gives -1, so `c` means something only once both digits have passed.
            // "%41" stays as it is because "A" is not reserved.
            if (high >= 0 && low >= 0 && RESERVED.find(c) != std::wstring_view::npos) {
                out += c;
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Class names are written without escaping, so they must not contain a separator. The ";" depends
// on text already written rather than on the bar's position, so skipped bars leave no stray
// separator.
std::wstring formatBars(const std::vector<SavedBar>& bars)
{
    std::wstring text;
    for (const SavedBar& bar : bars) {
        if (bar.pages.empty())
            continue;
        if (!text.empty())
            text += L';';
        text += std::to_wstring(bar.id) + L'=';
        for (std::size_t i = 0; i < bar.pages.size(); ++i) {
            if (i > 0)
                text += L',';
            text += bar.pages[i].className + L':' + escapeTitle(bar.pages[i].title);
        }
    }
    return text;
}

std::vector<SavedBar> parseBars(std::wstring_view text, log4cpp::Category& log)
{
    std::vector<SavedBar> bars;
    std::set<unsigned> seen;
    for (std::wstring_view entry : split(text, L';')) {
        if (entry.empty())
            continue; // a trailing ";" is no entry
        logDebug(log, L"Found bar config: %s", std::wstring(entry));
        const auto parts = split(entry, L'=');
        if (parts.size() != 2) {
            logError(log, L"Unable to parse toolbar config %s", std::wstring(entry));
            continue;
        }
        SavedBar bar;
        if (!parseId(parts[0], bar.id)) {
            logError(log, L"Unable to parse toolbar id %s", std::wstring(parts[0]));
            continue;
        }
        logDebug(log, L"bar id = %d", bar.id);
        // The id counts as taken from here on, even if the bar is dropped below for having no
        // pages; a later entry with the same id is then refused too.
        if (!seen.insert(bar.id).second) {
            logError(log, L"Unable to parse toolbar config %s", std::wstring(entry));
            continue;
        }
        int index = 0;
        for (std::wstring_view tab : split(parts[1], L',')) {
            if (tab.empty())
                continue;
            logDebug(log, L"creating tab %d:%s", index++, std::wstring(tab));
            const auto pieces = split(tab, L':');
            // An empty title is accepted, an empty class name is not.
            if (pieces.size() != 2 || pieces[0].empty()) {
                logError(log, L"Unable to parse class and title from the saved tab text %s", std::wstring(tab));
                continue;
            }
            bar.pages.push_back({ std::wstring(pieces[0]), unescapeTitle(pieces[1]) });
        }
        logDebug(log, L"Found %d tabs in toolbar %d", static_cast<int>(bar.pages.size()), bar.id);
        if (!bar.pages.empty())
            bars.push_back(std::move(bar));
    }
    return bars;
}

unsigned nextControlBarId(const std::set<unsigned>& used, log4cpp::Category& log)
{
    // The search starts from the bottom on each call, so an id that is no longer in `used` is
    // handed out again. The 0 returned on failure lies outside the range and cannot be mistaken
    // for an id.
    for (unsigned id = FIRST_BAR_ID; id <= LAST_BAR_ID; ++id) {
        if (!used.count(id))
            return id;
    }
    logError(log, L"Unable to allocate new control bar ID - 1000 control bars used???");
    return 0;
}

int calcApportionedHeight(int ownPreferred, int columnHeight, int visibleBars, const std::vector<int>& othersPreferred)
{
    if (ownPreferred >= 0)
        return ownPreferred;
    if (visibleBars <= 0)
        return 0;
    // With a column of 900, three bars and others {100, -1}, the share starts at 300. The 100 is
    // below it, so 800 remain for two bars and the share becomes 400; the -1 is skipped and 400 is
    // returned. Divisions round down. The test for more than one bar prevents a division by zero
    // when the list names as many small bars as the column holds.
    int remaining = columnHeight;
    int bars = visibleBars;
    int share = remaining / bars;
    for (int preferred : othersPreferred) {
        if (preferred < 0 || preferred >= share)
            continue;
        remaining -= preferred;
        share = bars > 1 ? remaining / (bars - 1) : remaining;
        --bars;
    }
    return share;
}

} // namespace ostrel::ControlBarLayout
