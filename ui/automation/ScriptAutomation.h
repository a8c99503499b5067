#pragma once
// The automation object as the "ostrel" of a script host item's script: each invokable method
// whose arguments and answer are plain values (text, numbers, booleans) becomes a method the
// script calls by name. A call runs on the object's thread (the script's site hands it there) and
// fails with a GenericException once the object has gone.

#include "app/items/scripthost/ScriptSite.h"

class QObject;

namespace ostrel {

[[nodiscard]] AutomationMethods scriptMethodsOf(QObject& object);

} // namespace ostrel
