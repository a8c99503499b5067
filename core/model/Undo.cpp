#include "core/model/Undo.h"

#include "core/model/GenericException.h"
#include "core/model/Logging.h"

namespace ostrel {

log4cpp::Category& Undo::log = logCategory("Undo");

Undo::Undo(Chained chained)
    : m_chained(chained)
{
}

Undo::~Undo() = default;

std::shared_ptr<Undo> Undo::undo(ScriptDocument& /*document*/)
{
    // FIXME: comes with the archive layer: rewind the memory file, open a loading CXArchive on it
    // for the document, then `return chainInverse(apply(archive, document));`.
    throw GenericException(L"Undo records cannot be replayed: no archive layer");
}

std::shared_ptr<Undo> Undo::chainInverse(std::shared_ptr<Undo> inverse) const
{
    if (inverse)
        inverse->m_chained = m_chained;
    return inverse;
}

} // namespace ostrel
