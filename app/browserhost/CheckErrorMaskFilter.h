#pragma once
// What play records of a failed browse: a response whose error the playing item (or one of its
// ancestors) has chosen to ignore is kept as a success. The error is told by the label the script
// tree would show for the response ("Error 404", "HTTP Error", ...), matched against the items'
// error filters. The response is always kept.
//
// Threads: the document's (play runs there).

#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Playable;
class Response;

class CheckErrorMaskFilter {
public:
    static constexpr std::wstring_view SUPPRESSING = L"Suppressing error : %s";

    // The item whose responses are recorded; it outlives the filter.
    explicit CheckErrorMaskFilter(Playable& item);

    // Clears the response's error when the item ignores it; always true (the response is kept).
    bool accept(Response& response);

    static log4cpp::Category& log;

private:
    Playable& m_item;
};

} // namespace ostrel
