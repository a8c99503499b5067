#include "app/loadtest/LoadTestRunDriver.h"

#include "app/loadtest/LoadTestContext.h"
#include "app/items/capture/ScreenShot.h"
#include "app/items/checks/Assertion.h"
#include "app/items/scripthost/WSHItem.h"
#include "app/loadtest/ThreadController.h"
#include "app/shell/BuiltInVariables.h"
#include "app/shell/DocumentFileKind.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/Preferences.h"
#include "app/shell/TreeWalk.h"
#include "platform/settings/Settings.h"
#include "core/archive/ArchiveException.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXMLArchive.h"
#include "base/GenericException.h"
#include "core/model/ScriptItem.h"
#include "base/Text.h"
#include "core/model/Summary.h"

#include <functional>

namespace ostrel {

LoadTestRunDriver::LoadTestRunDriver()
    : m_settings(std::make_unique<settings::Settings>())
    , m_preferences(std::make_unique<Preferences>(*m_settings))
    , m_builtIns(std::make_unique<BuiltInVariables>(BuiltInVariables::defaultFilePath()))
    , m_document(std::make_unique<COstrelDoc>(m_preferences.get()))
{
    m_preferences->load();
    static_cast<void>(m_builtIns->load());
    m_document->variables().setBuiltIns(&m_builtIns->getVariables());
    // The console shows statistics only: sessions then queue no copies of their responses for
    // this document, which nothing here would ever take (a long run would fill the memory).
    m_document->setResponseRecordingPolicy(nullptr);
    LoadTestContext* context = LoadTestContext::find(m_document.get());
    if (!context)
        throw GenericException(L"The runner's document has no load-test context");
    m_controller = &context->getController();
}

LoadTestRunDriver::~LoadTestRunDriver()
{
    if (!m_controller->allStopped())
        m_controller->stopAll();
    if (m_workersLeftRunning || joinWorkers(WORKER_END_WAIT) > 0) {
        // The document would stop and join them without end; the process is about to exit.
        static_cast<void>(m_document.release());
    }
}

std::size_t LoadTestRunDriver::joinWorkers(std::chrono::milliseconds wait)
{
    LoadTestContext* context = LoadTestContext::find(m_document.get());
    const std::size_t running = context ? context->waitForWorkers(wait) : 0;
    if (context)
        context->fileResults();
    m_workersLeftRunning = running > 0;
    return running;
}

std::optional<std::wstring> LoadTestRunDriver::load(const std::filesystem::path& script)
{
    // The body alone, as sessions read it: no recording, no views, nothing asked of a user.
    try {
        FileStream file(script, FileMode::Read);
        const std::wstring path = script.wstring();
        std::unique_ptr<CXArchive> archive = isXmlDocumentPath(path)
            ? std::make_unique<CXMLArchive>(file, ArchiveMode::Load)
            : std::make_unique<CXArchive>(file, ArchiveMode::Load);
        archive->setDocument(m_document.get());
        // Absolute, so that what the script names beside itself (tools, data files) is found
        // there and workers launched from another folder load the same file.
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(script, error);
        m_document->file().setPathName(error ? path : absolute.wstring());
        m_document->file().serializeDocumentBody(*archive);
        archive->close();
        m_loadWarnings = std::move(archive->getLoadWarnings());
        return std::nullopt;
    } catch (const GenericException& e) {
        return e.getMessage();
    } catch (const std::exception& e) {
        return fromUtf8(e.what());
    }
}

bool LoadTestRunDriver::drawsLabels()
{
    ScriptItem* root = m_document->getScript();
    return root && findInTree(*root, [](const ScriptItem& item) {
        if (const auto* shot = dynamic_cast<const ScreenShot*>(&item))
            return shot->getAddLabel();
        // A failing assertion plays a screen shot of its own, labelled.
        if (const auto* assertion = dynamic_cast<const Assertion*>(&item))
            return assertion->getCaptureScreenShot();
        return false;
    }) != nullptr;
}

bool LoadTestRunDriver::hostsScripts()
{
    ScriptItem* root = m_document->getScript();
    return root && findInTree(*root, [](const ScriptItem& item) {
        return dynamic_cast<const WSHItem*>(&item) != nullptr;
    }) != nullptr;
}

void LoadTestRunDriver::defineVariable(const std::wstring& name, const std::wstring& value)
{
    m_document->defineVariable(name, value);
}

int LoadTestRunDriver::countStartFailures() { return m_controller->countStartFailures(); }

std::wstring LoadTestRunDriver::firstStartFailure() { return m_controller->firstStartFailure(); }

int LoadTestRunDriver::countResultsLost() { return m_controller->countResultsLost(); }

long LoadTestRunDriver::getRootScriptId() { return m_document->getScript()->getId(); }

bool LoadTestRunDriver::hasItem(long id)
{
    ScriptItem* root = m_document->getScript();
    return root->getId() == id || root->find(id) != nullptr;
}

int LoadTestRunDriver::countFailedAssertions()
{
    // Sessions add the failures of each play to the assertion's own summary here; the recount of
    // its parents is posted to a thread that the console never runs, so the root knows nothing.
    // The tree itself does not change during a run, and summaries lock themselves.
    int failures = 0;
    const std::function<void(const ScriptItem&)> visit = [&](const ScriptItem& item) {
        if (const auto* assertion = dynamic_cast<const Assertion*>(&item))
            failures += assertion->getSummary().getAssertions();
        for (const auto& child : item.getSubItems())
            visit(*child);
    };
    visit(*m_document->getScript());
    return failures;
}

Statistics& LoadTestRunDriver::getStatistics() { return *m_controller->getStatistics(); }

void LoadTestRunDriver::createThreads(const runner::ThreadLaunch& launch)
{
    m_controller->createThreads(launch.engine, launch.count, launch.batchSize, launch.batchIntervalSeconds,
        launch.iterations, launch.verbose, launch.itemId, launch.resultsHostPort, launch.numberThreads);
}

bool LoadTestRunDriver::allStopped()
{
    // The runner's poll is this document's tick: after the check, so that what the workers
    // posted before they stopped is filed by the time they all count as stopped.
    const bool stopped = m_controller->allStopped();
    m_document->tickSignal();
    return stopped;
}

void LoadTestRunDriver::stopAll() { m_controller->stopAll(); }

void LoadTestRunDriver::terminateAll()
{
    if (LoadTestContext* context = LoadTestContext::find(m_document.get()))
        context->terminateWorkers();
}

} // namespace ostrel
