#include "app/toolbox/PluginInstaller.h"

#include "app/toolbox/ToolPackage.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/model/MiscUtils.h"

namespace ostrel {

namespace {
log4cpp::Category& pluginInstallerLog = logCategory("PluginInstaller");
constexpr std::size_t LISTED_ENTRIES = 20; // the question lists this many, then "..."
} // namespace

InstallResult PluginInstaller::install(
    const std::filesystem::path& package, const std::filesystem::path& pluginsFolder, const Agreement& agree)
{
    const std::wstring shownPackage = fromUtf8(package.filename().string());
    try {
        ToolPackage zip(package);
        if (const std::vector<std::wstring> refused = zip.refusals(); !refused.empty()) {
            std::wstring lines;
            for (const std::wstring& line : refused)
                lines += line + L"\r\n";
            logWarn(pluginInstallerLog, REFUSED_INTRO, shownPackage, lines);
            return { InstallOutcome::Refused, format(REFUSED_INTRO, shownPackage, lines) };
        }
        std::wstring listed;
        std::size_t count = 0;
        for (const PackageEntry& entry : zip.entries()) {
            if (entry.folder)
                continue;
            if (++count > LISTED_ENTRIES) {
                listed += L"   ...\r\n";
                break;
            }
            listed += L"   " + fromUtf8(entry.name) + L"\r\n";
        }
        if (!agree || !agree(format(CONFIRM, shownPackage, fromUtf8(pluginsFolder.string()), listed)))
            return { InstallOutcome::Declined, {} };
        zip.extractAll(pluginsFolder);
        return { InstallOutcome::Installed, std::wstring(INSTALLED) };
    } catch (const std::exception& e) {
        logError(pluginInstallerLog, L"Unable to install plugin package %s: %s", fromUtf8(package.string()),
            MiscUtils::getErrorMessage(e));
        return { InstallOutcome::Failed, std::wstring(FAILED) };
    }
}

} // namespace ostrel
