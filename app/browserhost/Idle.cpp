#include "app/browserhost/Idle.h"

#include "core/engine/ScriptEngine.h"
#include "core/model/Logging.h"

#include <mutex>

namespace ostrel {

namespace {
constexpr std::wstring_view NO_PLAYING_STATE = L"Play requested, but this program has no Playing state";
constexpr std::wstring_view NO_RECORDING_STATE = L"Record requested, but this program has no Recording state";

std::mutex& factoryLock()
{
    static std::mutex lock;
    return lock;
}
Idle::StateFactory& playingFactory()
{
    static Idle::StateFactory factory;
    return factory;
}
Idle::StateFactory& recordingFactory()
{
    static Idle::StateFactory factory;
    return factory;
}

Idle::StateFactory copyOf(const Idle::StateFactory& factory)
{
    const std::lock_guard guard(factoryLock());
    return factory;
}
} // namespace

bool Idle::play()
{
    const StateFactory factory = copyOf(playingFactory());
    if (!factory) {
        logWarn(log, NO_PLAYING_STATE);
        return false;
    }
    m_engine.changeState(factory(m_engine));
    return true;
}

void Idle::record()
{
    const StateFactory factory = copyOf(recordingFactory());
    if (!factory) {
        logWarn(log, NO_RECORDING_STATE);
        return;
    }
    m_engine.changeState(factory(m_engine));
}

void Idle::setPlayingFactory(StateFactory factory)
{
    const std::lock_guard guard(factoryLock());
    playingFactory() = std::move(factory);
}

void Idle::setRecordingFactory(StateFactory factory)
{
    const std::lock_guard guard(factoryLock());
    recordingFactory() = std::move(factory);
}

} // namespace ostrel
