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

// Writes the value when storing, reads it when loading.
template <typename T> void archiveValue(CXArchive& archive, std::wstring_view name, T& value)
{
    if (archive.isStoring())
        archive.out(name, value);
    else
        archive.in(name, value);
}

} // namespace ostrel
