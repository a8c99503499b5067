#include "app/shell/ScheduleExecution.h"

#include "base/Text.h"

namespace ostrel::schedule {

std::wstring scheduleName(const std::wstring& documentPath)
{
    std::wstring name;
    for (const wchar_t c : documentPath) {
        if (c == L'\\' || c == L'/')
            name += L'_';
        else if (c != L':')
            name += c;
    }
    for (std::size_t at = name.find(L".ol"); at != std::wstring::npos; at = name.find(L".ol", at))
        name.erase(at, 3);
    return L"Ostrel Schedule " + name;
}

std::vector<std::string> scheduledRunArguments(
    const std::filesystem::path& program, const std::filesystem::path& script)
{
    std::string path = std::filesystem::absolute(script).lexically_normal().string();
    // A switch starts with "/" when no further "/" follows: a script in the root folder keeps
    // a second one.
    if (path.find('/', 1) == std::string::npos)
        path.insert(0, "/.");
    return { program.string(), "-playAll", "-nosplash", "-autoExit", path };
}

} // namespace ostrel::schedule
