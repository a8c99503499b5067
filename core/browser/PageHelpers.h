#pragma once
// Helpers on the objects of a page: properties read and written by name with the conversions the
// items rely on, methods called by name, an element's visibility and highlight, the element under
// a point (through frames) and a trusted click. Owns the page's DOM.* and Input.* commands; script
// runs through the page's ExecutionContexts. Used on the connection's thread; every operation
// blocks for its round trips.

#include "core/browser/BrowserHandles.h"
#include "core/browser/PageChannel.h"

#include <optional>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class ExecutionContexts;

class PageHelpers {
public:
    // Neither is owned; both outlive the helpers.
    PageHelpers(PageChannel channel, ExecutionContexts& contexts);
    PageHelpers(const PageHelpers&) = delete;
    PageHelpers& operator=(const PageHelpers&) = delete;

    // The property as text: a text unchanged, a 32-bit integer in decimal, null, undefined and
    // the integer 0 as an empty text, any other value as an empty text (logged). A name the object
    // lacks, or a failed read, throws GenericException "Unable to retrieve property %s" with
    // mustExist, else gives an empty text. An object whose document has gone throws "element is
    // gone".
    [[nodiscard]] std::wstring getProperty(const ElementHandle& object, const std::wstring& name, bool mustExist);
    // The object the property holds; none for null or a value that is no object. A name the object
    // lacks throws "Unable to resolve dispid for property %s".
    [[nodiscard]] std::optional<ElementHandle> getObject(const ElementHandle& object, const std::wstring& name);
    // Writes a text. A name the object lacks: "Unable to retrieve property %s"; a failed write:
    // "Unable to set property %s".
    void setProperty(const ElementHandle& object, const std::wstring& name, const std::wstring& text);
    // Writes a number. A failed write (the object lacks the name, or the write throws): "Unable
    // to set property %s: 0x%x" with the name and the failure code of old.
    void setProperty(const ElementHandle& object, const std::wstring& name, long value);
    // Calls the named method without arguments, discarding its result. A name the object lacks:
    // "Unable to retrieve property %s"; a failed call: "Unable to invoke method %s".
    void invokeMethod(const ElementHandle& object, const std::wstring& name);
    // Whether the object is not null and knows the name. Never throws.
    [[nodiscard]] bool hasMethod(const ElementHandle& object, const std::wstring& name) noexcept;

    // Visible when neither it nor an ancestor has the computed display "none" or visibility
    // "hidden".
    [[nodiscard]] bool checkVisibility(const ElementHandle& element);
    // Marks the element with a dashed black 2px border on a light green background; nothing is
    // restored afterwards.
    void highlightElement(const ElementHandle& element);
    // That mark as an in-page `function()` called on the element (`this`), for callers that run
    // their own scripts in the page.
    [[nodiscard]] static std::wstring_view highlightFunction();
    // The innermost element at the point of the viewport (CSS pixels), inside frames too; none
    // when the point hits nothing.
    [[nodiscard]] std::optional<ElementHandle> elementFromPoint(int x, int y);
    // A trusted left click in the middle of the element, scrolled into view first.
    void click(const ElementHandle& element);
    // Trusted keyboard input of the text into the focused element, as an input method commits it.
    void insertText(const std::wstring& text);
    // Gives a file input these files, as a user's choice would (input and change events fire).
    void setInputFiles(const ElementHandle& element, const std::vector<std::string>& paths);

    static log4cpp::Category& log;

private:
    PageChannel m_channel;
    ExecutionContexts& m_contexts;
};

} // namespace ostrel
