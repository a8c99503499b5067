/*
 * Turns an element's description into a small rich-text window near the element. Each showing
 * loads the template afresh, replaces its placeholders with escaped values and then moves the
 * window to its offset from the element's corner. The template is a file in the installation
 * folder, with a built-in text to fall back on, so the popup has something to fill in either case.
 */
#include "ui/dom/ElementInfoPopup.h"

#include "app/shell/DomPageReader.h"
#include "base/GenericException.h"
#include "base/MiscFiles.h"
#include "base/Text.h"
#include "core/model/MiscFolders.h"

#include <filesystem>

namespace ostrel {

namespace {

// Used when the installation has no template of its own.
constexpr std::wstring_view BUILT_IN_TEMPLATE
    = L"<div style=\"font-family: arial; font-size: 10px\"><b>$tagName</b> $idMsg $classNameMsg<br>\n"
      L"Position: $pos &nbsp; Size: $dim<br>\n"
      L"Margin: $marginTop $marginRight $marginBottom $marginLeft<br>\n"
      L"Padding: $paddingTop $paddingRight $paddingBottom $paddingLeft<br>\n"
      L"Colour: $color on $backgroundColor<br>\nz-index: $zIndex</div>\n";

void replaceAll(std::wstring& text, std::wstring_view what, const std::wstring& with)
{
    // The search resumes behind the inserted text, so a value that contains the placeholder itself
    // is not replaced again and the loop ends.
    for (std::size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The label renders rich text, so characters such as "<" and "&" in page values must become
// entities to appear as plain text.
std::wstring escaped(const std::wstring& text) { return QString::fromStdWString(text).toHtmlEscaped().toStdWString(); }

std::wstring loadTemplate()
{
    const std::filesystem::path file
        = std::filesystem::path(MiscUtils::getInstallDirectory()) / std::wstring(ElementInfoPopup::TEMPLATE_FILE);
    std::error_code error;
    // The overload with an error code reports a missing or unreachable file as false instead of
    // throwing. A file that exists but fails to read ends in the built-in text through the handler
    // below.
    if (!std::filesystem::is_regular_file(file, error))
        return std::wstring(BUILT_IN_TEMPLATE);
    try {
        std::string bytes;
        MiscUtils::readFile(file.wstring(), bytes);
        return fromUtf8(bytes);
    } catch (const GenericException&) {
        return std::wstring(BUILT_IN_TEMPLATE);
    }
}

} // namespace

ElementInfoPopup::ElementInfoPopup(QWidget* parent)
    : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("ElementInfoPopup"));
    setTextFormat(Qt::RichText);
    setStyleSheet(QStringLiteral("QLabel { border: 1px solid green; background: white; }"));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
    setFixedSize(WIDTH, HEIGHT);
}

std::wstring ElementInfoPopup::classSelector(const std::wstring& className)
{
    std::wstring result;
    bool blanks = false;
    for (wchar_t c : className) {
        // A blank is only noted here and written when the next class begins. "a  b" therefore
        // becomes "a .b" with a single separator, trailing blanks vanish, and the leading dot
        // added at the end gives ".a .b".
        if (c == L' ' || c == L'\t') {
            blanks = true;
            continue;
        }
        if (blanks)
            result += L" .";
        blanks = false;
        result += c;
    }
    if (!result.empty() && result.front() != L'.')
        result.insert(result.begin(), L'.');
    return result;
}

std::wstring ElementInfoPopup::fill(std::wstring text, const DomElementInfo& info)
{
    for (const auto& [name, value] : info.styles)
        replaceAll(text, L"$" + name, escaped(value));
    // In this order, so that "$id" does not take the start of "$idMsg".
    replaceAll(text, L"$tagName", escaped(info.tag));
    // Without an id the placeholder becomes empty, so no lone "#" is left in the text.
    replaceAll(text, L"$idMsg", escaped(info.id.empty() ? std::wstring() : L"#" + info.id));
    replaceAll(text, L"$classNameMsg", escaped(classSelector(info.className)));
    replaceAll(text, L"$id", escaped(info.id));
    replaceAll(text, L"$pos", format(L"%d,%d", info.left, info.top));
    replaceAll(text, L"$dim", format(L"%d x %d", info.width, info.height));
    // Line breaks go last, so those within inserted values are removed too. Visible breaks in a
    // template have to be written as markup.
    std::erase(text, L'\r');
    std::erase(text, L'\n');
    return text;
}

void ElementInfoPopup::showFor(const DomElementInfo& info, const QPoint& elementTopLeft)
{
    setText(QString::fromStdWString(fill(loadTemplate(), info)));
    // With the offsets of 20 and 30, an element at 110,70 on the screen gets its popup at 130,100.
    move(elementTopLeft + QPoint(OFFSET_X, OFFSET_Y));
    show();
    raise();
}

} // namespace ostrel
