/*
 * Presents the live script document to the export writers, either as variables and an item view or
 * as a whole archive appended to a string. Both archive methods serialize through DocumentFile
 * into a memory stream, so an exception on the way leaves the output as it was. Storing the body
 * takes a script id from the document's id manager, so even an export advances the next id.
 */
#include "app/shell/DocumentExportSource.h"

#include "app/shell/DocumentFile.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/archive/CXMLArchive.h"
#include "core/model/MiscFolders.h"
#include "core/model/PreferenceSource.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "core/model/Variable.h"

namespace ostrel {

DocumentExportSource::DocumentExportSource(ScriptDocument& document, DocumentFile& file)
    : m_document(document)
    , m_file(file)
{
}

std::vector<ExportVariable> DocumentExportSource::getVariables() const
{
    std::vector<ExportVariable> variables;
    for (const auto& [name, variable] : m_document.getVariables())
        variables.push_back(ExportVariable { name, variable->getValue(), variable->getObfuscateValues() });
    return variables;
}

const ExportItem& DocumentExportSource::getScript() const
{
    // Replacing the view destroys the previous one, so a reference from an earlier call must not
    // be kept.
    m_view = std::make_unique<ItemExportView>(*m_document.getScript());
    return *m_view;
}

int DocumentExportSource::getPreferenceInt(std::wstring_view name, int defaultValue) const
{
    return m_document.getPreferences()->getInt(name, defaultValue);
}

std::filesystem::path DocumentExportSource::getInstallDirectory() const { return MiscUtils::getInstallDirectory(); }

void DocumentExportSource::writeXmlArchive(std::string& output, const std::shared_ptr<SerializationFilter>& filter)
{
    CByteArrayStream stream;
    CXMLArchive archive(stream, ArchiveMode::Store);
    archive.setDocument(&m_document);
    archive.setIncludeExternals(true);
    // Only exports come this way: what people read of them shows no secret.
    archive.setSecrets(Secrets::Masked);
    archive.setFilter(filter);
    m_file.serializeDocumentBody(archive);
    // The archive is closed before the bytes are taken, so that what it writes on closing is
    // included.
    archive.close();
    const auto& bytes = stream.GetBytes();
    output.append(bytes.begin(), bytes.end());
}

void DocumentExportSource::writeBinaryArchive(std::string& output)
{
    CByteArrayStream stream;
    CXArchive archive(stream, ArchiveMode::Store);
    archive.setDocument(&m_document);
    m_file.serializeDocumentBody(archive);
    archive.close();
    const auto& bytes = stream.GetBytes();
    output.append(bytes.begin(), bytes.end());
}

ScriptDocument* DocumentExportSource::getDocument() { return &m_document; }

} // namespace ostrel
