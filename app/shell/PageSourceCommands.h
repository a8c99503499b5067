#pragma once
// Edit Current Page Source, Edit and Monitor Page Source and Monitor Page Sources: the local
// source file of the page the active browser shows (of its active frame when one holds the focus or
// the selection) opens in the editor, and a request for it, under the step "Monitoring", is
// played again whenever that file changes. Monitoring every source of the page does the same for
// the top page and each of its frames, adding only the requests whose files are found. Adding a
// request or the step can be undone. Runs on the thread that owns the document.

#include <functional>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class PlayDocument;
class Request;
class SaveHost;
class SourceMonitors;
class Step;

class PageSourceCommands {
public:
    static constexpr std::wstring_view MONITORING_STEP = L"Monitoring";
    static constexpr std::wstring_view CREATING_STEP = L"Creating new step to monitor requests";
    enum class Monitor { No, Yes };
    // Opens the source file of the URL in the editor, finding it as the user's settings say
    // (asking where needed).
    using SourceEditor = std::function<void(const std::wstring& url)>;

    // `saving` holds the document's modified flag.
    PageSourceCommands(PlayDocument& document, SaveHost& saving, SourceMonitors& monitors, SourceEditor editor);

    // Edit Current Page Source (Monitor::No) and Edit and Monitor Page Source; without a page to
    // read nothing happens. With Monitor::Yes, the monitoring request added, or null.
    Request* editPageSource(Monitor monitor);
    // Monitor Page Sources: the number of requests added.
    std::size_t monitorPageSources();
    // The first step of the script, in tree order, named exactly "Monitoring"; null when none.
    [[nodiscard]] Step* findMonitoringStep();

    static log4cpp::Category& log;

private:
    // The "Monitoring" step, appended to the script when there is none (`made` says so).
    Step& monitoringStep(bool& made);
    // Takes a step this command made, unused, out of the script again.
    void removeStep(Step& step);
    // A request for the URL in the frame (by its window name), appended to the step and
    // monitored when its source file is found; null (nothing added) otherwise.
    Request* addMonitoredRequest(Step& step, const std::wstring& url, const std::wstring& frameName);

    PlayDocument& m_document;
    SaveHost& m_saving;
    SourceMonitors& m_monitors;
    SourceEditor m_editor;
};

} // namespace ostrel
