#include "app/browserhost/Idle.h"

#include "app/browserhost/Playing.h"
#include "app/browserhost/Recording.h"
#include "core/engine/ScriptEngine.h"

#include <memory>

namespace ostrel {

bool Idle::play()
{
    m_engine.changeState(m_engine.keptState<Playing>());
    return true;
}

void Idle::record() { m_engine.changeState(std::make_shared<Recording>(m_engine)); }

} // namespace ostrel
