/*
 * Looks the host up through the document's find; a null document gives null.
 */
#include "app/items/variables/VariableHost.h"

#include "core/model/ScriptDocument.h"

namespace ostrel {

VariableHost* VariableHost::hostOf(ScriptDocument* document)
{
    return document ? document->find<VariableHost>() : nullptr;
}

} // namespace ostrel
