/*
 * Installs termination cleanup, then has each class that makes private folders sweep its own stale
 * ones.
 */
#include "app/loadtest/FolderCleanup.h"

#include "app/loadtest/ResultsListener.h"
#include "base/TerminationCleanup.h"
#include "core/browser/PageDownloads.h"
#include "platform/devtools/ChromiumProcess.h"

namespace ostrel {

void prepareFolderCleanup()
{
    TerminationCleanup::install();
    // A new kind of private folder needs its own call here.
    ResultsListener::removeStaleFolders();
    devtools::ChromiumProcess::removeStaleProfileFolders();
    PageDownloads::removeStaleFolders();
}

} // namespace ostrel
