/*
 * Asks the document for its play host; a null document yields null.
 */
#include "app/items/playhost/CheckPlayHost.h"

#include "core/model/ScriptDocument.h"

namespace ostrel {

CheckPlayHost* CheckPlayHost::hostOf(ScriptDocument* document)
{
    return document ? document->find<CheckPlayHost>() : nullptr;
}

} // namespace ostrel
