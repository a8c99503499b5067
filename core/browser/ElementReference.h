#pragma once
// A storable way to find one element of a page again at play time: by visible text, by name or
// id, or by a JavaScript expression (the subclasses), each with a match index and a filter on the
// kind of element. Items that act on elements (navigations, clicks) own a list of them and ask the
// selected one for the element in their target browser's current page.

#include "core/browser/BrowserHandles.h"
#include "core/archive/Persistent.h"

#include <memory>
#include <optional>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;
class BrowseEvent;
struct PageElement;

// Which kinds of element a search admits. Shared between copies of a reference: changing the
// type through one reference changes it for every reference holding the same filter.
class ElementFilter {
public:
    static const wchar_t* const FILTER_TYPE_ALL; // "All"
    static const wchar_t* const FILTER_TYPE_LINKS; // "Links": tag A
    static const wchar_t* const FILTER_TYPE_BUTTONS; // "Buttons": BUTTON, INPUT button/submit/image
    static const wchar_t* const FILTER_TYPE_IMAGES; // "Images": IMG, INPUT image

    ElementFilter() = default;
    explicit ElementFilter(std::wstring type)
        : m_type(std::move(type))
    {
    }
    // "Links" for an A, "Buttons" for a button, else "All" (never "Images").
    explicit ElementFilter(const BrowseEvent& event);

    [[nodiscard]] const std::wstring& getType() const { return m_type; }
    void setType(std::wstring type) { m_type = std::move(type); }
    // Whether the element passes; any type other than the named ones admits everything. Tag and
    // type texts compare exactly (tags are upper case in HTML documents).
    [[nodiscard]] bool matches(const PageElement& element) const;

private:
    std::wstring m_type;
};

class ElementReference : public Persistent {
    OSTREL_DECLARE_SERIAL(ElementReference)
public:
    static constexpr int REFERENCE_TYPE_TEXT = 0;
    static constexpr int REFERENCE_TYPE_NAME_OR_ID = 1;
    static constexpr int REFERENCE_TYPE_SCRIPT = 2;
    static constexpr int REFERENCE_TYPE_NONE = 3;
    static constexpr int REFERENCE_TYPE_MAX = 4;

    ElementReference();
    ~ElementReference() override;

    // A new reference of the kind the type number names; null for NONE, MAX and any other number.
    [[nodiscard]] static std::shared_ptr<ElementReference> fromType(int type);

    // The element in the browser's current page, or none. The base class refers to nothing.
    // Blocks on the browser; throws GenericException when the page cannot be read (see each kind).
    [[nodiscard]] virtual std::optional<ElementHandle> findElement(Browser& browser);
    [[nodiscard]] virtual int getType() const { return REFERENCE_TYPE_NONE; }
    [[nodiscard]] bool isType(int type) const { return type == getType(); }

    [[nodiscard]] const std::wstring& getValue() const { return m_value; }
    void setValue(std::wstring value) { m_value = std::move(value); }
    [[nodiscard]] std::int32_t getIndex() const { return m_index; }
    void setIndex(std::int32_t index) { m_index = index; }
    // Set by the owning item before every search; not stored.
    void setUseRegex(bool useRegex) { m_useRegex = useRegex; }
    [[nodiscard]] bool getUseRegex() const { return m_useRegex; }
    [[nodiscard]] std::shared_ptr<ElementFilter> getFilter() const { return m_filter; }
    void setFilter(std::shared_ptr<ElementFilter> filter) { m_filter = std::move(filter); }

    // "value", "filter" (the filter's type), then "index" (read only from schema 2 on).
    void Serialize(CXArchive& archive) override;

    static log4cpp::Category& log;

protected:
    // The value with the browser's document variables expanded (unchanged without a document).
    [[nodiscard]] std::wstring expandedValue(Browser& browser) const;

private:
    std::shared_ptr<ElementFilter> m_filter;
    std::wstring m_value;
    std::int32_t m_index = 0;
    bool m_useRegex = false;
};

} // namespace ostrel
