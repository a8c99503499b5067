/*
 * Turns an options text into a plug-in name and a window size, then builds a top-level window of
 * that size filled by one page of the plug-in. The two halves meet in the Options struct: it is
 * parsed first, then handed to the constructor with the page's path. Parsing does not reject the
 * text as a whole; a bad part costs a log line and leaves its default.
 */
#include "ui/plugins/PluginPopup.h"

#include "ui/plugins/PluginView.h"
#include "base/Logging.h"

#include <QVBoxLayout>

#include <cwchar>
#include <optional>
#include <vector>

namespace ostrel {

namespace {

log4cpp::Category& pluginPopupLog = logCategory("CMainFrame");

// Gives at least one part, even for an empty text, so the caller may take front() unchecked.
// Neighbouring separators give empty parts: "a,,b" becomes "a", "" and "b".
std::vector<std::wstring> split(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos)
            return parts;
        start = end + 1;
    }
}

// The whole text as a number; none for anything else.
std::optional<int> number(const std::wstring& text)
{
    if (text.empty())
        return std::nullopt;
    wchar_t* end = nullptr;
    const long value = std::wcstol(text.c_str(), &end, 10);
    // The end test refuses "500px"; the range test also catches numbers too long for wcstol, which
    // come back as the largest long.
    if (*end != L'\0' || value < 0 || value > 100000)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

PluginPopup::Options PluginPopup::parseOptions(const std::wstring& options)
{
    Options parsed;
    const std::vector<std::wstring> parts = split(options, L',');
    parsed.plugin = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // Splits at the first "=", so "width=300=4" has the value "300=4", which is then refused.
        const std::size_t equals = parts[i].find(L'=');
        if (equals == std::wstring::npos) {
            logWarn(pluginPopupLog, L"Option string %s passed to showPopup missing value", parts[i]);
            continue;
        }
        const std::wstring key = parts[i].substr(0, equals);
        const std::wstring value = parts[i].substr(equals + 1);
        if (key != L"width" && key != L"height")
            continue;
        const std::optional<int> size = number(value);
        if (!size) {
            logWarn(pluginPopupLog, L"Option value %s for option %s could not be parsed to integer value", value, key);
            continue;
        }
        (key == L"width" ? parsed.width : parsed.height) = *size;
    }
    return parsed;
}

PluginPopup::PluginPopup(const Options& options, const std::filesystem::path& page, QWidget* owner)
    : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("PluginPopup"));
    // The window must come from new, and a pointer kept to it dangles after closing unless it is a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromWCharArray(TITLE.data(), static_cast<qsizetype>(TITLE.size())));
    m_view = new PluginView(options.plugin, this);
    m_view->setObjectName(QStringLiteral("Plugin View"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(options.width, options.height);
    m_view->setSource(page);
}

} // namespace ostrel
