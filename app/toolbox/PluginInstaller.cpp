/*
 * Takes a plug-in package through a fixed sequence: open it, check it against the target folder,
 * report refusals, ask the tester, extract. Each step can end the installation with its own
 * outcome, and extraction is reached only after a yes. A standard exception thrown along the way
 * is logged with its detail, while the tester gets the fixed failure text.
 */
#include "app/toolbox/PluginInstaller.h"

#include "app/toolbox/ToolPackage.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/model/MiscUtils.h"

#include <algorithm>

namespace ostrel {

namespace {
log4cpp::Category& pluginInstallerLog = logCategory("PluginInstaller");

// Every entry, one a line, with its size: nothing the package writes is left out of the question.
std::wstring listedEntries(const ToolPackage& zip)
{
    std::wstring listed;
    for (const PackageEntry& entry : zip.entries()) {
        listed += L"   " + ToolPackage::printableName(entry.name);
        if (!entry.folder)
            listed += L"  (" + ToolPackage::shownSize(entry.size) + L")";
        listed += L"\r\n";
    }
    return listed;
}
} // namespace

InstallResult PluginInstaller::install(
    const std::filesystem::path& package, const std::filesystem::path& pluginsFolder, const Agreement& agree)
{
    const std::wstring shownPackage = ToolPackage::printableName(package.filename().string());
    try {
        ToolPackage zip(package);
        const bool replaces = zip.checkTarget(pluginsFolder);
        if (const std::vector<std::wstring> refused = zip.refusals(); !refused.empty()) {
            std::wstring lines;
            for (const std::wstring& line : refused)
                lines += line + L"\r\n";
            // A single entry marked as outside selects the first wording, even if other refusals
            // have different reasons; all the collected lines are listed in both cases.
            const bool outside = std::any_of(
                zip.entries().begin(), zip.entries().end(), [](const PackageEntry& entry) { return entry.outside; });
            const std::wstring message = format(outside ? REFUSED_INTRO : REFUSED_LIMITS, shownPackage, lines);
            logWarn(pluginInstallerLog, L"%s", message);
            return { InstallOutcome::Refused, message };
        }
        if (zip.pluginName().empty())
            return { InstallOutcome::Failed, std::wstring(FAILED) }; // no entries at all
        const std::wstring plugin = ToolPackage::printableName(zip.pluginName());
        // The six arguments fill the placeholders of CONFIRM in order, so a change to that text
        // must be matched here. The third is a sentence formatted beforehand, which tells a new
        // plug-in from a replaced one.
        const std::wstring question = format(CONFIRM, shownPackage, ToolPackage::printableName(pluginsFolder.string()),
            format(replaces ? REPLACED_PLUGIN : NEW_PLUGIN, plugin), static_cast<long long>(zip.entries().size()),
            ToolPackage::shownSize(zip.totalSize()), listedEntries(zip));
        // A missing callback counts as a no. Calling an empty std::function would throw and be
        // reported as a failure instead.
        if (!agree || !agree(question))
            return { InstallOutcome::Declined, {} };
        zip.extractAll(pluginsFolder);
        return { InstallOutcome::Installed, std::wstring(INSTALLED) };
    } catch (const std::exception& e) {
        logError(pluginInstallerLog, L"Unable to install plugin package %s: %s",
            ToolPackage::printableName(package.string()), MiscUtils::getErrorMessage(e));
        return { InstallOutcome::Failed, std::wstring(FAILED) };
    }
}

} // namespace ostrel
