// New, Open and Save of the document (DocumentFile's file operations; the body in its archive
// forms is in DocumentFile.cpp).

#include "app/shell/DocumentFile.h"

#include "app/shell/DocumentToolboxes.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/DefaultResponseRecordingPolicy.h"
#include "app/shell/DocumentFileKind.h"
#include "app/shell/SaveFilter.h"
#include "app/shell/TemplateCache.h"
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
constexpr std::wstring_view SAVE_LOAD_ERROR = L"Unable to load/save document %s due to error:  %s ";
constexpr std::wstring_view FILE_EXISTS = L"File exists and is %d bytes";
constexpr std::wstring_view FILE_NOT_OPENED = L"The file really couldn't be opened: %s";
constexpr std::wstring_view FAILED_TO_OPEN = L"Failed to open document.";
constexpr std::wstring_view FAILED_TO_SAVE = L"Failed to save document.";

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

constexpr std::size_t MAX_REPORTED_MESSAGE = 1024;

// The first id of a document's items after the root, which keeps id 1.
constexpr long FIRST_ITEM_ID = 2;

using LoadCancelled = DocumentFile::LoadCancelled;
constexpr std::wstring_view TEMPLATE_ELEMENT = DocumentFile::TEMPLATE_ELEMENT;
constexpr std::string_view TEST_ITEM_CLASS = DocumentFile::TEST_ITEM_CLASS;

// A document is read in pieces of this size: a script of many thousand items is tens of megabytes,
// which the archive's default buffer would take in several thousand reads.
constexpr std::size_t LOAD_BUFFER_SIZE = 64 * 1024;

std::unique_ptr<CXArchive> makeArchive(const std::wstring& path, ByteStream& stream, ArchiveMode mode)
{
    const std::size_t bufferSize = mode == ArchiveMode::Load ? LOAD_BUFFER_SIZE : CXArchive::DEFAULT_BUFFER_SIZE;
    if (isXmlDocumentPath(path))
        return std::make_unique<CXMLArchive>(stream, mode, bufferSize);
    return std::make_unique<CXArchive>(stream, mode, bufferSize);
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

// Also the first step of every New and every load. The undo and redo records name items by id,
// and ids start again at 2 after a reset: records kept across it would act on unrelated items of
// the next script, so both stacks are emptied here.
void DocumentFile::resetDocument()
{
    if (m_document.m_engine)
        m_document.m_engine->getCurrentState().stop();
    m_document.m_variables.clear();
    m_document.m_dataSources.destroy();
    m_document.m_dataSources.setOdbc(nullptr);
    m_document.m_sourceMonitors.clear();
    m_document.getIdManager().reset(FIRST_ITEM_ID);
    m_document.m_root.clear();
    m_document.m_templateCache->clear();
    m_document.m_toolboxes->forget();
    m_document.m_undoStack.clear();
    m_document.m_redoStack.clear();
    m_document.updateViews(hints::DOCUMENT_RESET, nullptr);
}

bool DocumentFile::onNewDocument()
{
    m_document.setResponseRecordingPolicy(std::make_shared<DefaultResponseRecordingPolicy>());
    resetDocument();
    m_isToolDocument = false;
    const int rootType = m_document.getPreferences()->getInt(ROOT_ITEM_TYPE, 0);
    auto step = std::make_unique<Step>(&m_document, std::wstring(FIRST_STEP));
    Step* current = step.get();
    std::unique_ptr<ScriptItem> top = std::move(step);
    if (rootType != 2) {
        // Without a test class in this program the step stands where the test would.
        if (auto test = makeTest(m_document)) {
            test->addItem(std::move(top));
            top = std::move(test);
        }
        if (rootType != 1) {
            auto suite = std::make_unique<SuiteItem>(&m_document);
            suite->setItemName(std::wstring(FIRST_SUITE));
            suite->setExpanded(1);
            suite->addItem(std::move(top));
            top = std::move(suite);
        }
    }
    m_document.m_root.addItem(std::move(top));
    m_document.setCurrentStep(current);
    m_document.m_engine->reset(&m_document);
    m_document.stop();
    if (m_document.getPreferences()->getInt(ENABLE_RECORDING_ON_STARTUP, 1) != 0)
        m_document.m_engine->getCurrentState().record();
    m_document.m_variables.reloadBuiltIns();
    m_document.setModifiedFlag(false);
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
    return true;
}

bool DocumentFile::onOpenDocument(const std::wstring& path)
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
    m_document.m_modified = true;
    const std::unique_ptr<CXArchive> archive = makeArchive(path, *file, ArchiveMode::Load);
    archive->setDocument(&m_document);
    m_document.m_pathName = path;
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
        m_document.m_pathName.clear();
        if (!dynamic_cast<const LoadCancelled*>(&e))
            reportSaveLoadException(path, MiscUtils::getErrorMessage(e), false);
        return false;
    }
    m_loadWarnings = std::move(archive->getLoadWarnings());
    m_document.m_toolboxes->refreshCustomItems();
    m_document.setModifiedFlag(false);
    m_document.updateViews(hints::DOCUMENT_OPENED, nullptr);
    if (m_document.getPreferences()->getInt(ENABLE_RECORDING_ON_STARTUP, 1) != 0)
        m_document.m_engine->getCurrentState().record();
    return true;
}

// The file is replaced only when the whole document was written: a failure leaves it as it was.
bool DocumentFile::onSaveDocument(const std::wstring& path)
{
    try {
        CByteArrayStream stream;
        const std::unique_ptr<CXArchive> archive = makeArchive(path, stream, ArchiveMode::Store);
        archive->setDocument(&m_document);
        // A request still recording is completed first, so that the file holds it (as far as
        // its browse got) and never the placeholder standing in for it.
        if (auto* recording = dynamic_cast<Recording*>(m_document.getEngine().getCurrentStatePtr().get()))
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
    m_document.m_pathName = path;
    m_document.setModifiedFlag(false);
    return true;
}

void DocumentFile::setPathName(std::wstring path) { m_document.m_pathName = std::move(path); }

bool DocumentFile::saveResponsesChoice()
{
    const int choice = m_document.getPreferences()->getInt(SAVE_RESPONSES, SAVE_RESPONSES_ASK);
    if (choice == SAVE_RESPONSES_NEVER)
        return false;
    if (choice != SAVE_RESPONSES_ASK)
        return true;
    const bool hasResponses = findInTree(m_document.m_root, [](ScriptItem& item) {
        return dynamic_cast<Response*>(&item) != nullptr;
    }) != nullptr;
    if (!hasResponses || !m_saveResponsesQuestion)
        return true;
    const SaveResponsesAnswer answer = m_saveResponsesQuestion();
    if (answer.remember) {
        if (auto* preferences = dynamic_cast<Preferences*>(m_document.m_preferences)) {
            preferences->setInt(SAVE_RESPONSES, answer.saveResponses ? 1 : 0);
            preferences->save();
        }
    }
    return answer.saveResponses;
}

void DocumentFile::reportSaveLoadException(const std::wstring& path, const std::wstring& message, bool saving)
{
    const std::wstring shown = message.substr(0, MAX_REPORTED_MESSAGE);
    logError(COstrelDoc::log, SAVE_LOAD_ERROR, path, shown);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!error)
        logInfo(COstrelDoc::log, FILE_EXISTS, static_cast<long long>(size));
    else
        logError(COstrelDoc::log, FILE_NOT_OPENED, fromUtf8(error.message()));
    std::wstring text = std::wstring(saving ? FAILED_TO_SAVE : FAILED_TO_OPEN);
    if (!shown.empty())
        text += L"\n" + shown;
    MiscUtils::showMessage(text, MessageStyle::OK | MessageStyle::ICON_ERROR);
}

} // namespace ostrel
