// The body of the program's document in both archive forms (script, template, tool), and the
// repair of item ids after a load.
#include "app/shell/DocumentFile.h"

#include "app/shell/OstrelDoc.h"
#include "app/shell/TreeWalk.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/archive/CXArchive.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/TemplateBinding.h"
#include "core/model/Variable.h"
#include "core/model/VariableDataSource.h"
#include "core/model/WrittenFormat.h"
#include "core/model/Version.h"

#include <algorithm>

namespace ostrel {

namespace {
constexpr std::wstring_view LOADING = L"Loading.";
constexpr std::wstring_view LOADING_VERSION = L"Loading document version %d.%d.%d";
constexpr std::wstring_view READING_HANDLERS = L"Reading %d play handlers...";
constexpr std::wstring_view LOADED_NEXT_ID = L"Loaded next script id as %d";
constexpr std::wstring_view READING_SOURCES = L"Reading data sources ...";
constexpr std::wstring_view SERIALIZING_ITEMS = L"Serializing/deserializing script items ... ";
constexpr std::wstring_view ADJUSTING_STEP = L"Adjusting recording step";
constexpr std::wstring_view FINISHED_LOADING = L"Finished loading.";
constexpr std::wstring_view FINISHED_SAVING = L"Finished saving.";
constexpr std::wstring_view LOADING_TEMPLATE = L"Loading template %s";
constexpr std::wstring_view SAVING_TEMPLATE = L"Saving template %s";
constexpr std::wstring_view LOADING_TOOL = L"Loading tool %s";
constexpr std::wstring_view SAVING_TOOL = L"Saving tool %s";
constexpr std::wstring_view VALIDATING_IDS = L"Validating Script Ids ...";
constexpr std::wstring_view MAX_ID = L"Max script id = %d  Next Alloc Script Id = %d Valid = %d";
constexpr std::wstring_view INVALID_IDS = L"Invalid Script Ids found.  Adjusting maximum Id upwards.";
constexpr std::wstring_view UNKNOWN_HANDLER
    = L"The script holds a play handler of type %d, which this version does not know";
constexpr std::wstring_view NO_TEMPLATE_ITEM = L"The template holds no test";
constexpr std::wstring_view NO_TOOL_ITEM = L"The tool file holds no item";
constexpr std::wstring_view BAD_VERSION = L"The file is not a script: it names version %d.%d.%d";
constexpr std::int32_t MAX_MAJOR_VERSION = 999;
constexpr std::wstring_view NOT_A_TOOL = L"The file is neither a template nor a tool";
constexpr std::wstring_view DISPLAY_NAME = L"DisplayName";

// Files of versions before these lack the document-wide data source, then the registry.
constexpr int FIRST_VERSION_WITH_ODBC_SOURCE = 20104;
constexpr int FIRST_VERSION_WITH_DATA_SOURCES = 20401;
} // namespace

DocumentFile::LoadCancelled::LoadCancelled()
    : GenericException(std::wstring(LOAD_CANCELLED))
{
}

void DocumentFile::serializeDocumentBody(CXArchive& archive)
{
    if (archive.isStoring())
        writeBody(archive);
    else
        readBody(archive);
}

void DocumentFile::writeBody(CXArchive& archive)
{
    // The current version, unless a test forces an older layout.
    const int forced = writtenDocumentVersion();
    const int version = forced == WrittenFormat::CURRENT_DOCUMENT_VERSION ? FORMAT_VERSION_CODE : forced;
    archive.out(CXArchive::Header { version / 10000, version / 100 % 100, version % 100 });
    SerializeVariables(m_document.m_variables.archivedMap(), archive);
    // Play handlers belong to the layout of major versions below 3 only, which this program
    // writes only when a test forces it (to make the files older versions wrote).
    if (version / 10000 < 3) {
        archive.out(L"count", static_cast<std::uint32_t>(m_document.m_variables.archivedPlayHandlers().size()));
        for (const auto& handler : m_document.m_variables.archivedPlayHandlers()) {
            archive.out(L"type", handler->getType());
            handler->serialize(archive);
        }
    }
    // Saving consumes an id, as every later allocation would.
    archive.out(L"nextScriptId", static_cast<std::int32_t>(m_document.getIdManager().getNextId()));
    if (version >= FIRST_VERSION_WITH_ODBC_SOURCE)
        archive.out(m_document.m_dataSources.archivedOdbc());
    if (version >= FIRST_VERSION_WITH_DATA_SOURCES)
        writeDataSources(archive);
    logInfo(COstrelDoc::log, SERIALIZING_ITEMS);
    archive.out(L"Script", m_document.m_root);
    archive.tail();
    setDocumentOfTree();
    logInfo(COstrelDoc::log, FINISHED_SAVING);
}

void DocumentFile::writeDataSources(CXArchive& archive)
{
    archive.nest(L"dataSources");
    archive.out(L"count", static_cast<std::uint32_t>(m_document.m_dataSources.map().size()));
    for (const auto& [id, source] : m_document.m_dataSources.map()) {
        archive.nest(L"source");
        archive.out(L"id", static_cast<std::int32_t>(id));
        archive.out(source);
        archive.unnest();
    }
    archive.unnest();
}

void DocumentFile::readBody(CXArchive& archive)
{
    logInfo(COstrelDoc::log, LOADING);
    resetDocument();
    m_document.m_engine->reset(&m_document);
    CXArchive::Header header;
    archive.in(header);
    // Every field of the body is gated by this version: a header no program ever wrote (a
    // damaged or foreign file) would have the readers take nothing, or everything, and loop.
    if (header.major < 0 || header.major > MAX_MAJOR_VERSION || header.minor < 0 || header.minor > 99
        || header.patch < 0 || header.patch > 99)
        throw ArchiveException(
            ArchiveException::badSchema, format(BAD_VERSION, header.major, header.minor, header.patch));
    m_document.m_versionMajor = header.major;
    m_document.m_versionMinor = header.minor;
    m_document.m_versionPatch = header.patch;
    logInfo(COstrelDoc::log, LOADING_VERSION, header.major, header.minor, header.patch);
    const int fileVersion = m_document.getVersion();
    if (fileVersion > FORMAT_VERSION_CODE && m_upgradeQuestion && !m_upgradeQuestion(fileVersion, FORMAT_VERSION_CODE))
        throw LoadCancelled();
    SerializeVariables(m_document.m_variables.archivedMap(), archive);
    for (const auto& [name, variable] : m_document.m_variables.map())
        variable->setDocument(&m_document);
    if (m_commandLineVariables) {
        for (const auto& [name, value] : *m_commandLineVariables)
            m_document.defineVariable(name, value);
        m_commandLineVariables->clear();
    }
    if (m_document.m_versionMajor < 3)
        readPlayHandlers(archive);
    std::uint32_t nextId = 0;
    archive.in(L"nextScriptId", nextId);
    logInfo(COstrelDoc::log, LOADED_NEXT_ID, nextId);
    logInfo(COstrelDoc::log, READING_SOURCES);
    readDataSources(archive);
    m_document.getIdManager().reset(static_cast<long>(nextId));
    logInfo(COstrelDoc::log, SERIALIZING_ITEMS);
    archive.in(L"Script", m_document.m_root);
    adjustRecordingStep();
    m_document.variables().reloadBuiltIns();
    m_document.dataSources().sweep(m_document.variables().map());
    validateScriptIds();
    setDocumentOfTree();
    logInfo(COstrelDoc::log, FINISHED_LOADING);
}

void DocumentFile::readPlayHandlers(CXArchive& archive)
{
    std::uint32_t count = 0;
    archive.in(L"count", count);
    logDebug(COstrelDoc::log, READING_HANDLERS, count);
    // The count comes from the file: a damaged one runs out of data (or elements) long before
    // it runs out of count.
    for (std::uint32_t i = 0; i < count && archive.hasElement(L"type"); ++i) {
        std::int32_t type = 0;
        archive.in(L"type", type);
        // A handler of an unknown kind cannot be skipped: its length is known only to itself.
        std::unique_ptr<PlayHandler> handler = createPlayHandler(type);
        if (!handler)
            throw ArchiveException(ArchiveException::badClass, format(UNKNOWN_HANDLER, type));
        handler->serialize(archive);
        handler->setVariables(&m_document.m_variables.map());
        m_document.m_variables.archivedPlayHandlers().push_back(std::move(handler));
    }
}

void DocumentFile::readDataSources(CXArchive& archive)
{
    if (m_document.getVersion() >= FIRST_VERSION_WITH_ODBC_SOURCE)
        archive.in(m_document.m_dataSources.archivedOdbc());
    if (m_document.getVersion() < FIRST_VERSION_WITH_DATA_SOURCES)
        return;
    archive.nest(L"dataSources");
    std::uint32_t count = 0;
    archive.in(L"count", count);
    for (std::uint32_t i = 0; i < count && archive.hasElement(L"source"); ++i) {
        archive.nest(L"source");
        std::int32_t id = 0;
        archive.in(L"id", id);
        std::unique_ptr<VariableDataSource> source;
        archive.in(source);
        archive.unnest();
        if (source)
            m_document.m_dataSources.archivedMap()[id] = std::move(source);
    }
    archive.unnest();
}

// The last own step of the script: not inherited, not from a tool, not inside a custom item.
void DocumentFile::adjustRecordingStep()
{
    logInfo(COstrelDoc::log, ADJUSTING_STEP);
    Step* last = nullptr;
    walkTree(m_document.m_root, [&](ScriptItem& item) {
        auto* step = dynamic_cast<Step*>(&item);
        if (step && !step->getIsInherited() && step->getExternalSource().empty()
            && !hasAncestorOfClass(*step, CUSTOM_ITEM_CLASS))
            last = step;
    });
    m_document.setCurrentStep(last);
}

void DocumentFile::setDocumentOfTree() { m_document.m_root.setDocument(&m_document); }

// A template holds the variables and the script's first test. A template without a test loads
// as an empty script (nothing null is added to the tree).
void DocumentFile::serializeTemplate(CXArchive& archive)
{
    if (archive.isStoring()) {
        logInfo(COstrelDoc::log, SAVING_TEMPLATE, m_document.m_pathName);
        archive.nest(TEMPLATE_ELEMENT);
        SerializeVariables(m_document.m_variables.archivedMap(), archive);
        archive.out(findInTree(m_document.m_root, [](ScriptItem& item) { return item.isKindOf(TEST_ITEM_CLASS); }));
        archive.unnest();
        return;
    }
    // The caller opened the template's element to recognise the file.
    logInfo(COstrelDoc::log, LOADING_TEMPLATE, m_document.m_pathName);
    resetDocument();
    SerializeVariables(m_document.m_variables.archivedMap(), archive);
    for (const auto& [name, variable] : m_document.m_variables.map())
        variable->setDocument(&m_document);
    std::unique_ptr<ScriptItem> test;
    archive.in(test);
    archive.unnest();
    if (!test)
        logWarn(COstrelDoc::log, NO_TEMPLATE_ITEM);
    else
        m_document.m_root.addItem(std::move(test));
    validateScriptIds();
}

// A tool file holds one item and its display name.
void DocumentFile::serializeTool(CXArchive& archive)
{
    if (archive.isStoring()) {
        logInfo(COstrelDoc::log, SAVING_TOOL, m_document.m_pathName);
        archive.nest(TemplateBinding::TOOL_ELEMENT);
        archive.out(DISPLAY_NAME, m_toolName);
        archive.out(m_document.m_root.getSubItems().empty() ? nullptr : m_document.m_root.getSubItems().front().get());
        archive.unnest();
        return;
    }
    logInfo(COstrelDoc::log, LOADING_TOOL, m_document.m_pathName);
    if (!archive.nest(TemplateBinding::TOOL_ELEMENT))
        throw ArchiveException(ArchiveException::badClass, std::wstring(NOT_A_TOOL));
    resetDocument();
    archive.in(DISPLAY_NAME, m_toolName);
    std::unique_ptr<ScriptItem> item;
    archive.in(item);
    archive.unnest();
    if (!item)
        throw ArchiveException(ArchiveException::badClass, std::wstring(NO_TOOL_ITEM));
    m_document.m_root.addItem(std::move(item));
    validateScriptIds();
    m_isToolDocument = true;
}

void DocumentFile::validateScriptIds()
{
    logInfo(COstrelDoc::log, VALIDATING_IDS);
    long maxId = 0;
    walkTree(m_document.m_root, [&](ScriptItem& item) { maxId = std::max(maxId, item.getId()); });
    for (const auto& [id, source] : m_document.m_dataSources.map())
        maxId = std::max({ maxId, id, source->getId() });
    const long nextId = m_document.getIdManager().peekNextId();
    logInfo(COstrelDoc::log, MAX_ID, maxId, nextId, maxId < nextId ? 1 : 0);
    if (maxId >= nextId) {
        logWarn(COstrelDoc::log, INVALID_IDS);
        m_document.getIdManager().reset(maxId + 1);
    }
}

} // namespace ostrel
