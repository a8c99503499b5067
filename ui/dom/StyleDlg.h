#pragma once
// "Element Style": the computed CSS properties of one page element, a row each; a double click on
// a row opens the set-style dialog, whose value goes to the element's inline style at once and
// then shows in the row. GUI thread only.

#include <QDialog>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QTreeWidget;

namespace ostrel {

class CStyleDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr std::wstring_view CAPTION = L"Element Style";
    static constexpr std::wstring_view UNREADABLE = L"Unable to retrieve property %s";

    // The element's computed values of the names, in their order (throws when the page cannot
    // answer); the setter writes one property of its inline style.
    using Reader = std::function<std::vector<std::wstring>(const std::vector<std::wstring>& names)>;
    using Setter = std::function<void(const std::wstring& name, const std::wstring& value)>;

    CStyleDlg(const Reader& reader, Setter setter, QWidget* parent = nullptr);

    // The property names listed, in the list's order.
    [[nodiscard]] static std::span<const std::wstring_view> propertyNames();
    [[nodiscard]] QTreeWidget& list() const { return *m_list; }
    // The set-style dialog for a row (what a double click opens).
    void editRow(int row);

private:
    Setter m_setter;
    QTreeWidget* m_list = nullptr;
};

} // namespace ostrel
