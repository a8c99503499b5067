#include "app/items/save/SaveHost.h"

#include "core/model/ScriptDocument.h"

namespace ostrel {

SaveHost* SaveHost::hostOf(ScriptDocument* document) { return dynamic_cast<SaveHost*>(document); }

} // namespace ostrel
