#pragma once
// The raw engine ("Raw") as the desktop program's play engine. Items call the browser
// synchronously; the interface thread must still never wait on the network. So the network half
// of each fetch (navigate, xhr) runs on a worker thread while the interface thread waits in a
// nested event loop: windows repaint and take input meanwhile. Everything else (the browse
// signals, the response, the items they change) runs on the interface thread, which owns the
// document. While the worker runs, the engine must not be re-entered: the frame's tick asks
// isInCall() first, and commands that change the document wait until the call has returned.
//
// The engine's transport state is touched by one thread at a time: the worker only while the
// interface thread waits for it, and the wait ends only after the worker's last access (the
// outcome is handed over under a lock, and the worker is joined).

#include "core/browser/BrowserEngine.h"

#include <functional>

namespace ostrel {

class PumpedRawBrowser : public BrowserEngine {
public:
    explicit PumpedRawBrowser(const std::wstring& userAgent);
    ~PumpedRawBrowser() override;

    // Waits in the event loop instead of blocking it.
    void sleep(long milliseconds) override;

    // True while the network half of a fetch runs on the worker (the interface thread is inside
    // the engine, waiting for it).
    [[nodiscard]] bool isInCall() const { return m_callDepth > 0; }

protected:
    // Runs the work on a worker thread and processes events until it is done; rethrows what it
    // threw.
    void runFetch(const std::function<void()>& work) override;

private:
    int m_callDepth = 0;
};

} // namespace ostrel
