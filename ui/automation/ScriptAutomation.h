#pragma once
// The automation object as the "ostrel" of a script host item's script: each invokable method
// whose arguments and answer are plain values (text, numbers, booleans) or items becomes a method
// the script calls by name, and its properties (Visible, version, current, script, plugin)
// properties of "ostrel". An item reaches the script as an object of its own (get, set, find,
// at, removeAt, length, parent, next, id) that names the item by id: each of its calls, like
// every call of the script, runs on the object's thread (the script's site hands it there) and
// looks the item up then, so an item that has gone answers null or empty. A call fails with a
// GenericException once the object has gone.

#include "app/items/scripthost/ScriptSite.h"

namespace ostrel {

class OstrelAutomation;

[[nodiscard]] HostedAutomation scriptAutomationOf(OstrelAutomation& object);

} // namespace ostrel
