// Playing a request through a browser. FIXME: the playback itself (building the URL, headers and
// body and waiting for the browse) is not in yet; until it is, playing a request reports a
// playback warning instead of pretending to have sent it.
#include "app/items/http/Request.h"

#include "core/model/GenericException.h"

namespace ostrel {

bool Request::execute() { throw GenericException(L"Request playback is not available in this build"); }

} // namespace ostrel
