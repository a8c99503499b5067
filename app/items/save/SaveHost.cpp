/*
 * Asks the document for its save host; null stays null.
 */
#include "app/items/save/SaveHost.h"

#include "core/model/ScriptDocument.h"

namespace ostrel {

SaveHost* SaveHost::hostOf(ScriptDocument* document) { return document ? document->find<SaveHost>() : nullptr; }

} // namespace ostrel
