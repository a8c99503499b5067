#include "app/shell/TemplateCache.h"

#include "app/shell/OstrelDoc.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "base/Logging.h"
#include "core/model/ScriptItem.h"
#include "core/model/TemplateBinding.h"

namespace ostrel {

namespace {
constexpr std::wstring_view CACHING_TEMPLATE = L"Caching template %s";
}

std::unique_ptr<ScriptItem> TemplateCache::load(TemplateBinding& binding)
{
    const std::wstring& path = binding.getSourceFile();
    auto cached = m_archived.find(path);
    if (cached == m_archived.end()) {
        logInfo(COstrelDoc::log, CACHING_TEMPLATE, path);
        const std::unique_ptr<ScriptItem> item = binding.load(m_document.getPathName());
        CByteArrayStream stream;
        CXArchive archive(stream, ArchiveMode::Store);
        archive.setDocument(&m_document);
        archive.out(item);
        archive.close();
        cached = m_archived.emplace(path, stream.detach()).first;
    }
    CByteArrayStream stream(cached->second);
    CXArchive archive(stream, ArchiveMode::Load);
    archive.setDocument(&m_document);
    archive.setForceNewIds(true);
    std::unique_ptr<ScriptItem> copy;
    archive.in(copy);
    if (copy)
        copy->setExternalSource(path);
    return copy;
}

} // namespace ostrel
