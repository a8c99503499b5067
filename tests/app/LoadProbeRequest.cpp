/*
 * Registers LoadProbeRequest as a serializable class derived from Request.
 */
#include "tests/app/LoadProbeRequest.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(
    LoadProbeRequest, "LoadProbeRequest", Request::SCHEMA | VERSIONABLE_SCHEMA, &Request::s_runtimeClass)

} // namespace ostrel
