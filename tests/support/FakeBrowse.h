#pragma once
// Stand-ins for the browser side in engine tests: a clock moved by hand, a browse whose outcome
// the test sets, and a browser that is only an address. The real BrowseContext and Browser belong
// to the browser layer; the engine sees them as opaque types (and through BrowseContextHooks).

#include "core/engine/BrowseContextHooks.h"
#include "core/engine/PlayClock.h"
#include "core/model/Forward.h"

#include <memory>
#include <string>

namespace ostrel {
class Browser;
class BrowseContext;
} // namespace ostrel

namespace ostrel::test {

class FakeClock : public PlayClock {
public:
    [[nodiscard]] long nowMs() const override { return m_now; }
    void advance(long ms) { m_now += ms; }

private:
    long m_now = 1000;
};

// A browse as the engine sees it. make() hands it out as the opaque BrowseContext the signals
// carry; installHooks() lets the engine read and write these fields through it.
struct FakeBrowseContext {
    bool errorFlag = false;
    long duration = -1; // unset
    int state = 4; // COMPLETE
    long quiescenceTime = 0;

    [[nodiscard]] static std::shared_ptr<BrowseContext> make(std::shared_ptr<FakeBrowseContext> fake);
    [[nodiscard]] static std::shared_ptr<BrowseContext> make() { return make(std::make_shared<FakeBrowseContext>()); }
    [[nodiscard]] static FakeBrowseContext& of(const BrowseContext& context);
    // Installs the hooks for the process (idempotent); keep a ScopedBrowseHooks around the use.
    static void installHooks();
};

// Puts back, when it goes, the hooks installed when it was made: the library installs the real
// ones at load, and a test that swaps in the fakes must not leave them to later tests.
class ScopedBrowseHooks {
public:
    ScopedBrowseHooks() = default;
    ScopedBrowseHooks(const ScopedBrowseHooks&) = delete;
    ScopedBrowseHooks& operator=(const ScopedBrowseHooks&) = delete;
    ~ScopedBrowseHooks() { BrowseContextHooks::install(std::move(m_saved)); }

private:
    BrowseContextHooks m_saved = BrowseContextHooks::current();
};

// A browser known only by its address and window name.
struct BrowserStandIn {
    std::wstring windowName;
    [[nodiscard]] Browser* asBrowser() { return reinterpret_cast<Browser*>(this); }
};

} // namespace ostrel::test
