#pragma once
// How a browser view reaches its page's DevTools agent (inside the program, through the page's
// frontend), and the calls that wait for the page meanwhile. The program's own view starts its
// page at a unique blank address. The connection is the view's for as long as the view lives. A wait on the page keeps
// Qt's events flowing and ends at once when the call is abandoned (Stop does not wait out a slow page). The view owns
// it. GUI thread only.

#include <memory>
#include <string>

class QWebEnginePage;

namespace ostrel::devtools {
class Connection;
}

namespace ostrel {

class ViewAttachment {
public:
    enum class Finds { ByMarker, Unclaimed };

    explicit ViewAttachment(Finds finds);
    ViewAttachment(const ViewAttachment&) = delete;
    ViewAttachment& operator=(const ViewAttachment&) = delete;
    ~ViewAttachment();

    // The address the program's own view starts its page at (empty for a popup).
    [[nodiscard]] const std::string& marker() const { return m_marker; }
    // Whether the address is a view's starting address, which stands for a blank page.
    [[nodiscard]] static bool isMarker(const std::string& url);
    // Connects to the view's page, waiting (Qt's events flowing) until its frontend carries
    // messages. Throws devtools::DevToolsError.
    [[nodiscard]] devtools::Connection& connect(QWebEnginePage& page);

    // --- the calls that wait for the page ---
    void enterCall() { ++m_calls; }
    void leaveCall();
    [[nodiscard]] bool isInCall() const { return m_calls > 0; }
    // The waiting call throws GenericException at its next look instead of waiting on (its answer,
    // should it come, is dropped). Nothing when no call waits.
    void abandonCall();
    // The pump of every wait on the page: Qt's events flow, and an abandoned call ends.
    void pump();

private:
    std::string m_marker;
    std::unique_ptr<devtools::Connection> m_connection;
    int m_calls = 0;
    bool m_abandon = false; // cleared when no call waits
};

} // namespace ostrel
