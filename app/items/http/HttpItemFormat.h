#pragma once
// Small helpers the HTTP items share for their archive forms.

#include "core/archive/CXArchive.h"
#include "core/model/ScriptDocument.h"
#include "core/model/WrittenFormat.h"

namespace ostrel {

// The version of the file the document reads: a document that has read none (version 0) reads
// the current layout, as the undo snapshots and the clipboard of a new script need.
[[nodiscard]] inline int loadedDocumentVersion(ScriptDocument* document)
{
    return document && document->getVersion() > 0 ? document->getVersion() : WrittenFormat::CURRENT_DOCUMENT_VERSION;
}

} // namespace ostrel
