#pragma once
// Stand-ins for the browser side in engine tests: a clock moved by hand, a browse whose outcome
// the test sets, and a browser that is only an address. The real BrowseContext and Browser belong
// to the browser layer; the engine sees a browse as a PlayedBrowse and a browser as an opaque type.

#include "core/engine/PlayClock.h"
#include "core/engine/PlayedBrowse.h"
#include "core/model/Forward.h"

#include <memory>
#include <string>

namespace ostrel {
class Browser;
} // namespace ostrel

namespace ostrel::test {

class FakeClock : public PlayClock {
public:
    [[nodiscard]] long nowMs() const override { return m_now; }
    void advance(long ms) { m_now += ms; }

private:
    long m_now = 1000;
};

// A browse as the engine sees it, with the outcome the test sets. Its state is the real browse's
// number (WAIT_QUIESCENCE 3, COMPLETE 4): only those two have a quiescence time, as a real one.
struct FakeBrowseContext : PlayedBrowse {
    static constexpr int WAIT_QUIESCENCE = 3;
    static constexpr int COMPLETE = 4;

    bool errorFlag = false;
    long duration = -1; // unset
    int state = COMPLETE;
    long quiescenceTime = 0;

    // As the completion signal carries it.
    [[nodiscard]] static std::shared_ptr<PlayedBrowse> make(std::shared_ptr<FakeBrowseContext> fake) { return fake; }
    [[nodiscard]] static std::shared_ptr<PlayedBrowse> make() { return std::make_shared<FakeBrowseContext>(); }

    [[nodiscard]] bool getErrorFlag() const override { return errorFlag; }
    [[nodiscard]] long getDurationMs() const override { return duration; }
    void setDurationMs(long ms) override { duration = ms; }
    [[nodiscard]] long quiescenceTimeMs() const override
    {
        return state == WAIT_QUIESCENCE || state == COMPLETE ? quiescenceTime : -1;
    }
};

// A browser known only by its address and window name.
struct BrowserStandIn {
    std::wstring windowName;
    [[nodiscard]] Browser* asBrowser() { return reinterpret_cast<Browser*>(this); }
};

} // namespace ostrel::test
