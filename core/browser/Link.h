#pragma once
// A link found on a page: the address it leads to (made absolute against the page) and the name
// of the window or frame it opens in (empty: the same window). A plain value.

#include <string>

namespace ostrel {

class Link {
public:
    Link(std::wstring url, std::wstring target)
        : m_url(std::move(url))
        , m_target(std::move(target))
    {
    }

    [[nodiscard]] const std::wstring& getUrl() const { return m_url; }
    [[nodiscard]] const std::wstring& getTarget() const { return m_target; }

    friend bool operator==(const Link&, const Link&) = default;

private:
    std::wstring m_url;
    std::wstring m_target;
};

} // namespace ostrel
