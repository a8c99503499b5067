#pragma once
// The small window beside the page's element that the DOM tree selected or F4 picked: its tag,
// id and classes as a selector, its position and size, margins, paddings, colours and stacking
// order. Its text comes from the template "dompopup.html" of the installation folder when there
// is one (placeholders such as $tagName, $pos, $marginTop), else from a built-in one; whatever
// the page gives is escaped, so the page cannot put markup of its own into it. GUI thread only.

#include <QLabel>

#include <string>
#include <string_view>

namespace ostrel {

struct DomElementInfo;

class ElementInfoPopup : public QLabel {
    Q_OBJECT
public:
    static constexpr std::wstring_view TEMPLATE_FILE = L"dompopup.html";
    // Where the popup stands from the element's top left corner, and its size.
    static constexpr int OFFSET_X = 20;
    static constexpr int OFFSET_Y = 30;
    static constexpr int WIDTH = 250;
    static constexpr int HEIGHT = 130;

    explicit ElementInfoPopup(QWidget* parent = nullptr);

    // Shows the element's popup beside its box, whose top left corner is at `elementTopLeft` (global).
    void showFor(const DomElementInfo& info, const QPoint& elementTopLeft);
    // The template with the element's values put in.
    [[nodiscard]] static std::wstring fill(std::wstring text, const DomElementInfo& info);
    // The class text as a selector list: classes "a b" give ".a .b".
    [[nodiscard]] static std::wstring classSelector(const std::wstring& className);
};

} // namespace ostrel
