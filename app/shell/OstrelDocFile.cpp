// New, Open and Save of the document, the document body in both archive forms, templates and
// tools, and the repair of item ids after a load.

#include "app/shell/OstrelDoc.h"

#include "app/shell/DocumentFileKind.h"
#include "app/shell/SaveFilter.h"
#include "app/browserhost/Recording.h"
#include "app/shell/PreferenceTable.h"
#include "app/shell/Preferences.h"
#include "app/shell/TreeWalk.h"
#include "core/browser/Response.h"
#include "core/engine/ScriptEngine.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/archive/CXMLArchive.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "core/model/MiscUtils.h"
#include "core/engine/Step.h"
#include "core/engine/SuiteItem.h"
#include "core/model/TemplateBinding.h"
#include "core/model/Variable.h"
#include "core/model/VariableDataSource.h"
#include "core/model/WrittenFormat.h"

#include <filesystem>
#include <system_error>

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
constexpr std::wstring_view SAVE_LOAD_ERROR = L"Unable to load/save document %s due to error:  %s ";
constexpr std::wstring_view FILE_EXISTS = L"File exists and is %d bytes";
constexpr std::wstring_view FILE_NOT_OPENED = L"The file really couldn't be opened: %s";
constexpr std::wstring_view FAILED_TO_OPEN = L"Failed to open document.";
constexpr std::wstring_view FAILED_TO_SAVE = L"Failed to save document.";
constexpr std::wstring_view UNKNOWN_HANDLER
    = L"The script holds a play handler of type %d, which this version does not know";
constexpr std::wstring_view LOAD_CANCELLED = L"Loading of a script of a newer version was cancelled";
constexpr std::wstring_view NO_TEMPLATE_ITEM = L"The template holds no test";
constexpr std::wstring_view NO_TOOL_ITEM = L"The tool file holds no item";
constexpr std::wstring_view BAD_VERSION = L"The file is not a script: it names version %d.%d.%d";
constexpr std::int32_t MAX_MAJOR_VERSION = 999;
constexpr std::wstring_view NOT_A_TOOL = L"The file is neither a template nor a tool";

// Preferences read here.
using prefs::ENABLE_RECORDING_ON_STARTUP;
using prefs::ROOT_ITEM_TYPE;
using prefs::SAVE_RESPONSES;
constexpr int SAVE_RESPONSES_NEVER = 0;
constexpr int SAVE_RESPONSES_ASK = 2;

// The names of the first items of a new script (string resources 1198, 1197, 1214).
constexpr std::wstring_view FIRST_STEP = L"Step 1";
constexpr std::wstring_view FIRST_TEST = L"Test 1";
constexpr std::wstring_view FIRST_SUITE = L"Test Suite 1";
constexpr std::string_view TEST_ITEM_CLASS = "TestItem";

constexpr std::wstring_view TEMPLATE_ELEMENT = L"WebScriptTemplate";
constexpr std::wstring_view DISPLAY_NAME = L"DisplayName";
constexpr std::size_t MAX_REPORTED_MESSAGE = 1024;

// Files of versions before these lack the document-wide data source, then the registry.
constexpr int FIRST_VERSION_WITH_ODBC_SOURCE = 20104;
constexpr int FIRST_VERSION_WITH_DATA_SOURCES = 20401;

// Thrown when the user declines to load a file of a newer version: no further message.
class LoadCancelled : public GenericException {
public:
    LoadCancelled()
        : GenericException(std::wstring(LOAD_CANCELLED))
    {
    }
};

std::unique_ptr<CXArchive> makeArchive(const std::wstring& path, ByteStream& stream, ArchiveMode mode)
{
    if (isXmlDocumentPath(path))
        return std::make_unique<CXMLArchive>(stream, mode);
    return std::make_unique<CXArchive>(stream, mode);
}

// A test of the class registry's TestItem, titled and expanded; null while no such class exists.
std::unique_ptr<ScriptItem> makeTest(ScriptDocument& document)
{
    std::unique_ptr<Persistent> made = ClassRegistry::create(TEST_ITEM_CLASS);
    auto* test = dynamic_cast<ScriptItem*>(made.get());
    if (!test)
        return nullptr;
    made.release();
    std::unique_ptr<ScriptItem> item(test);
    item->setDocument(&document);
    item->setId(document.getIdManager().getNextId());
    item->setProperty(L"title", FIRST_TEST);
    item->setProperty(L"expanded", L"1");
    return item;
}
} // namespace

bool COstrelDoc::onNewDocument()
{
    installDefaultResponsePolicy();
    resetDocument();
    m_isToolDocument = false;
    const int rootType = getPreferences()->getInt(ROOT_ITEM_TYPE, 0);
    auto step = std::make_unique<Step>(this, std::wstring(FIRST_STEP));
    Step* current = step.get();
    std::unique_ptr<ScriptItem> top = std::move(step);
    if (rootType != 2) {
        // Without a test class in this program the step stands where the test would.
        if (auto test = makeTest(*this)) {
            test->addItem(std::move(top));
            top = std::move(test);
        }
        if (rootType != 1) {
            auto suite = std::make_unique<SuiteItem>(this);
            suite->setItemName(std::wstring(FIRST_SUITE));
            suite->setExpanded(1);
            suite->addItem(std::move(top));
            top = std::move(suite);
        }
    }
    m_root.addItem(std::move(top));
    setCurrentStep(current);
    m_engine->reset(this);
    stop();
    if (getPreferences()->getInt(ENABLE_RECORDING_ON_STARTUP, 1) != 0)
        m_engine->getCurrentState().record();
    reloadBuiltInVariables();
    m_modified = false;
    updateViews(hints::GENERAL_REFRESH, nullptr);
    return true;
}

bool COstrelDoc::onOpenDocument(const std::wstring& path)
{
    if (!isScriptPath(path)) {
        // Not a script: a page for the browser, which opens it when it first shows.
        onNewDocument();
        m_pageToOpen = path;
        return true;
    }
    std::unique_ptr<FileStream> file;
    try {
        file = std::make_unique<FileStream>(std::filesystem::path(path), FileMode::Read);
    } catch (const GenericException& e) {
        reportSaveLoadException(path, e.getMessage(), false);
        return false;
    }
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(path, sizeError);
    m_modified = true;
    const std::unique_ptr<CXArchive> archive = makeArchive(path, *file, ArchiveMode::Load);
    archive->setDocument(this);
    m_pathName = path;
    try {
        if (!sizeError && size > 0) {
            if (isTemplateOrToolPath(path)) {
                if (archive->nest(TEMPLATE_ELEMENT))
                    serializeTemplate(*archive);
                else
                    serializeTool(*archive);
            } else {
                serializeDocumentBody(*archive);
            }
        } else {
            resetDocument();
        }
    } catch (const std::exception& e) {
        // The old script is gone. Left as an emptied document under the old name, a save would
        // write it over the file that could not be read: become a new, untitled script instead.
        onNewDocument();
        m_pathName.clear();
        if (!dynamic_cast<const LoadCancelled*>(&e))
            reportSaveLoadException(path, MiscUtils::getErrorMessage(e), false);
        return false;
    }
    m_loadWarnings = std::move(archive->getLoadWarnings());
    m_modified = false;
    updateViews(hints::DOCUMENT_OPENED, nullptr);
    if (getPreferences()->getInt(ENABLE_RECORDING_ON_STARTUP, 1) != 0)
        m_engine->getCurrentState().record();
    return true;
}

// The file is replaced only when the whole document was written: a failure leaves it as it was.
bool COstrelDoc::onSaveDocument(const std::wstring& path)
{
    try {
        CByteArrayStream stream;
        const std::unique_ptr<CXArchive> archive = makeArchive(path, stream, ArchiveMode::Store);
        archive->setDocument(this);
        // A request still recording is completed first, so that the file holds it (as far as
        // its browse got) and never the placeholder standing in for it.
        if (auto* recording = dynamic_cast<Recording*>(getEngine().getCurrentStatePtr().get()))
            recording->completeBrowseInProgress();
        archive->setFilter(std::make_shared<SaveFilter>(
            saveResponsesChoice() ? SaveFilter::Responses::Keep : SaveFilter::Responses::LeaveOut));
        if (isTemplateOrToolPath(path)) {
            if (m_isToolDocument)
                serializeTool(*archive);
            else
                serializeTemplate(*archive);
        } else {
            serializeDocumentBody(*archive);
        }
        archive->close();
        const auto& bytes = stream.GetBytes();
        MiscUtils::writeFileReplacing(
            std::filesystem::path(path), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const std::exception& e) {
        reportSaveLoadException(path, MiscUtils::getErrorMessage(e), true);
        return false;
    }
    m_pathName = path;
    m_modified = false;
    return true;
}

bool COstrelDoc::saveResponsesChoice()
{
    const int choice = getPreferences()->getInt(SAVE_RESPONSES, SAVE_RESPONSES_ASK);
    if (choice == SAVE_RESPONSES_NEVER)
        return false;
    if (choice != SAVE_RESPONSES_ASK)
        return true;
    const bool hasResponses
        = findInTree(m_root, [](ScriptItem& item) { return dynamic_cast<Response*>(&item) != nullptr; }) != nullptr;
    if (!hasResponses || !m_saveResponsesQuestion)
        return true;
    const SaveResponsesAnswer answer = m_saveResponsesQuestion();
    if (answer.remember) {
        if (auto* preferences = dynamic_cast<Preferences*>(m_preferences)) {
            preferences->setInt(SAVE_RESPONSES, answer.saveResponses ? 1 : 0);
            preferences->save();
        }
    }
    return answer.saveResponses;
}

void COstrelDoc::serializeDocumentBody(CXArchive& archive)
{
    if (archive.isStoring())
        writeBody(archive);
    else
        readBody(archive);
}

void COstrelDoc::writeBody(CXArchive& archive)
{
    // The current version, unless a test forces an older layout.
    const int forced = writtenDocumentVersion();
    const int version = forced == WrittenFormat::CURRENT_DOCUMENT_VERSION ? PROGRAM_VERSION : forced;
    archive.out(CXArchive::Header { version / 10000, version / 100 % 100, version % 100 });
    SerializeVariables(m_variables.archivedMap(), archive);
    // Play handlers belong to the layout of major versions below 3 only, which this program
    // writes only when a test forces it (to make the files older versions wrote).
    if (version / 10000 < 3) {
        archive.out(L"count", static_cast<std::uint32_t>(m_playHandlers.size()));
        for (const auto& handler : m_playHandlers) {
            archive.out(L"type", handler->getType());
            handler->serialize(archive);
        }
    }
    // Saving consumes an id, as every later allocation would.
    archive.out(L"nextScriptId", static_cast<std::int32_t>(getIdManager().getNextId()));
    if (version >= FIRST_VERSION_WITH_ODBC_SOURCE)
        archive.out(m_odbcDataSource);
    if (version >= FIRST_VERSION_WITH_DATA_SOURCES)
        writeDataSources(archive);
    logInfo(log, SERIALIZING_ITEMS);
    archive.out(L"Script", m_root);
    archive.tail();
    setDocumentOfTree();
    logInfo(log, FINISHED_SAVING);
}

void COstrelDoc::writeDataSources(CXArchive& archive)
{
    archive.nest(L"dataSources");
    archive.out(L"count", static_cast<std::uint32_t>(m_dataSources.size()));
    for (const auto& [id, source] : m_dataSources) {
        archive.nest(L"source");
        archive.out(L"id", static_cast<std::int32_t>(id));
        archive.out(source);
        archive.unnest();
    }
    archive.unnest();
}

void COstrelDoc::readBody(CXArchive& archive)
{
    logInfo(log, LOADING);
    resetDocument();
    m_engine->reset(this);
    CXArchive::Header header;
    archive.in(header);
    // Every field of the body is gated by this version: a header no program ever wrote (a
    // damaged or foreign file) would have the readers take nothing, or everything, and loop.
    if (header.major < 0 || header.major > MAX_MAJOR_VERSION || header.minor < 0 || header.minor > 99
        || header.patch < 0 || header.patch > 99)
        throw ArchiveException(
            ArchiveException::badSchema, format(BAD_VERSION, header.major, header.minor, header.patch));
    m_versionMajor = header.major;
    m_versionMinor = header.minor;
    m_versionPatch = header.patch;
    logInfo(log, LOADING_VERSION, header.major, header.minor, header.patch);
    if (getVersion() > PROGRAM_VERSION && m_upgradeQuestion && !m_upgradeQuestion(getVersion(), PROGRAM_VERSION))
        throw LoadCancelled();
    SerializeVariables(m_variables.archivedMap(), archive);
    for (const auto& [name, variable] : m_variables.map())
        variable->setDocument(this);
    if (m_commandLineVariables) {
        for (const auto& [name, value] : *m_commandLineVariables)
            defineVariable(name, value);
        m_commandLineVariables->clear();
    }
    if (m_versionMajor < 3)
        readPlayHandlers(archive);
    std::uint32_t nextId = 0;
    archive.in(L"nextScriptId", nextId);
    logInfo(log, LOADED_NEXT_ID, nextId);
    logInfo(log, READING_SOURCES);
    readDataSources(archive);
    getIdManager().reset(static_cast<long>(nextId));
    logInfo(log, SERIALIZING_ITEMS);
    archive.in(L"Script", m_root);
    adjustRecordingStep();
    reloadBuiltInVariables();
    sweepDataSources();
    validateScriptIds();
    setDocumentOfTree();
    logInfo(log, FINISHED_LOADING);
}

void COstrelDoc::readPlayHandlers(CXArchive& archive)
{
    std::uint32_t count = 0;
    archive.in(L"count", count);
    logDebug(log, READING_HANDLERS, count);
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
        handler->setVariables(&m_variables.map());
        m_playHandlers.push_back(std::move(handler));
    }
}

void COstrelDoc::readDataSources(CXArchive& archive)
{
    if (getVersion() >= FIRST_VERSION_WITH_ODBC_SOURCE)
        archive.in(m_odbcDataSource);
    if (getVersion() < FIRST_VERSION_WITH_DATA_SOURCES)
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
            m_dataSources[id] = std::move(source);
    }
    archive.unnest();
}

// The last own step of the script: not inherited, not from a tool, not inside a custom item.
void COstrelDoc::adjustRecordingStep()
{
    logInfo(log, ADJUSTING_STEP);
    Step* last = nullptr;
    walkTree(m_root, [&](ScriptItem& item) {
        auto* step = dynamic_cast<Step*>(&item);
        if (step && !step->getIsInherited() && step->getExternalSource().empty()
            && !hasAncestorOfClass(*step, CUSTOM_ITEM_CLASS))
            last = step;
    });
    setCurrentStep(last);
}

void COstrelDoc::setDocumentOfTree() { m_root.setDocument(this); }

// A template holds the variables and the script's first test. A template without a test loads
// as an empty script (nothing null is added to the tree).
void COstrelDoc::serializeTemplate(CXArchive& archive)
{
    if (archive.isStoring()) {
        logInfo(log, SAVING_TEMPLATE, m_pathName);
        archive.nest(TEMPLATE_ELEMENT);
        SerializeVariables(m_variables.archivedMap(), archive);
        archive.out(findInTree(m_root, [](ScriptItem& item) { return item.isKindOf(TEST_ITEM_CLASS); }));
        archive.unnest();
        return;
    }
    // The caller opened the template's element to recognise the file.
    logInfo(log, LOADING_TEMPLATE, m_pathName);
    resetDocument();
    SerializeVariables(m_variables.archivedMap(), archive);
    for (const auto& [name, variable] : m_variables.map())
        variable->setDocument(this);
    std::unique_ptr<ScriptItem> test;
    archive.in(test);
    archive.unnest();
    if (!test)
        logWarn(log, NO_TEMPLATE_ITEM);
    else
        m_root.addItem(std::move(test));
    validateScriptIds();
}

// A tool file holds one item and its display name.
void COstrelDoc::serializeTool(CXArchive& archive)
{
    if (archive.isStoring()) {
        logInfo(log, SAVING_TOOL, m_pathName);
        archive.nest(TemplateBinding::TOOL_ELEMENT);
        archive.out(DISPLAY_NAME, m_toolName);
        archive.out(m_root.getSubItems().empty() ? nullptr : m_root.getSubItems().front().get());
        archive.unnest();
        return;
    }
    logInfo(log, LOADING_TOOL, m_pathName);
    if (!archive.nest(TemplateBinding::TOOL_ELEMENT))
        throw ArchiveException(ArchiveException::badClass, std::wstring(NOT_A_TOOL));
    resetDocument();
    archive.in(DISPLAY_NAME, m_toolName);
    std::unique_ptr<ScriptItem> item;
    archive.in(item);
    archive.unnest();
    if (!item)
        throw ArchiveException(ArchiveException::badClass, std::wstring(NO_TOOL_ITEM));
    m_root.addItem(std::move(item));
    validateScriptIds();
    m_isToolDocument = true;
}

void COstrelDoc::validateScriptIds()
{
    logInfo(log, VALIDATING_IDS);
    long maxId = 0;
    walkTree(m_root, [&](ScriptItem& item) { maxId = std::max(maxId, item.getId()); });
    for (const auto& [id, source] : m_dataSources)
        maxId = std::max({ maxId, id, source->getId() });
    const long nextId = getIdManager().peekNextId();
    logInfo(log, MAX_ID, maxId, nextId, maxId < nextId ? 1 : 0);
    if (maxId >= nextId) {
        logWarn(log, INVALID_IDS);
        getIdManager().reset(maxId + 1);
    }
}

void COstrelDoc::reportSaveLoadException(const std::wstring& path, const std::wstring& message, bool saving)
{
    const std::wstring shown = message.substr(0, MAX_REPORTED_MESSAGE);
    logError(log, SAVE_LOAD_ERROR, path, shown);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!error)
        logInfo(log, FILE_EXISTS, static_cast<long long>(size));
    else
        logError(log, FILE_NOT_OPENED, fromUtf8(error.message()));
    std::wstring text = std::wstring(saving ? FAILED_TO_SAVE : FAILED_TO_OPEN);
    if (!shown.empty())
        text += L"\n" + shown;
    MiscUtils::showMessage(text, MB_OK | MB_ICONERROR);
}

} // namespace ostrel
