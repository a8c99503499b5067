#include "app/loadtest/LoadTestRunDriver.h"

#include "app/browserhost/BrowseHooks.h"
#include "app/items/checks/Assertion.h"
#include "app/loadtest/ThreadController.h"
#include "app/shell/DocumentFileKind.h"
#include "app/shell/OstrelDoc.h"
#include "core/model/ArchiveException.h"
#include "core/model/ByteStream.h"
#include "core/model/CXMLArchive.h"
#include "core/model/GenericException.h"
#include "core/model/ScriptItem.h"
#include "core/model/Summary.h"
#include "core/model/Text.h"

#include <functional>

namespace ostrel {

LoadTestRunDriver::LoadTestRunDriver()
    : m_document(std::make_unique<COstrelDoc>())
{
    BrowseHooks::install();
    // The console shows statistics only: sessions then queue no copies of their responses for
    // this document, which nothing here would ever take (a long run would fill the memory).
    m_document->setResponseRecordingPolicy(nullptr);
    m_controller = ThreadController::getInstance(m_document.get());
    m_controller->setDocument(m_document.get());
}

LoadTestRunDriver::~LoadTestRunDriver()
{
    // Workers read the document while they copy it and post into it while they run.
    if (!m_controller->allStopped())
        m_controller->stopAll();
    static_cast<void>(BrowserThread::waitForWorkerThreads(WORKER_END_WAIT));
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
        m_document->setPathName(path);
        m_document->serializeDocumentBody(*archive);
        archive->close();
        return std::nullopt;
    } catch (const GenericException& e) {
        return e.getMessage();
    } catch (const std::exception& e) {
        return fromUtf8(e.what());
    }
}

void LoadTestRunDriver::defineVariable(const std::wstring& name, const std::wstring& value)
{
    m_document->defineVariable(name, value);
}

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

bool LoadTestRunDriver::allStopped() { return m_controller->allStopped(); }

void LoadTestRunDriver::stopAll() { m_controller->stopAll(); }

} // namespace ostrel
