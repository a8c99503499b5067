/*
 * Plays a record's own buffer back to the document. The subclass must have finished writing to
 * snapshot() before undo runs, since undo closes that archive, rewinds the stream and opens a
 * loading archive on the same bytes for apply.
 */
#include "core/model/Undo.h"

#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "base/Logging.h"

namespace ostrel {

log4cpp::Category& Undo::log = logCategory("Undo");

Undo::Undo(Chained chained)
    : m_file(std::make_unique<CByteArrayStream>())
    , m_archive(std::make_shared<CXArchive>(*m_file, ArchiveMode::Store))
    , m_chained(chained)
{
}

Undo::~Undo() = default;

std::shared_ptr<Undo> Undo::undo(ScriptDocument& document)
{
    m_archive->close();
    m_file->seek(0, SeekOrigin::Begin);
    CXArchive archive(*m_file, ArchiveMode::Load);
    archive.setDocument(&document);
    return chainInverse(apply(archive, document));
}

std::shared_ptr<Undo> Undo::chainInverse(std::shared_ptr<Undo> inverse) const
{
    // apply may give null, which is passed on as it is.
    if (inverse)
        inverse->m_chained = m_chained;
    return inverse;
}

} // namespace ostrel
