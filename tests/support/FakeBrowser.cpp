/*
 * Answers for the browser and preference fakes that take more than returning a member. Whatever a
 * test has not set yields an empty value, no frame or the caller's default.
 */
#include "FakeBrowser.h"

#include "core/browser/OperationResult.h"

namespace ostrel::test {

std::wstring FakePreferences::getString(std::wstring_view name)
{
    const auto found = strings.find(name);
    return found == strings.end() ? std::wstring() : found->second;
}

int FakePreferences::getInt(std::wstring_view name, int defaultValue)
{
    const auto found = ints.find(name);
    return found == ints.end() ? defaultValue : found->second;
}

std::unique_ptr<Response> FakeBasicBrowser::getXHRResult() { return std::move(xhrResult); }

std::optional<FrameId> FakeBrowser::getTopFrame()
{
    if (frames.empty())
        return std::nullopt;
    return frames.front().id;
}

std::vector<std::uint8_t> FakeBrowser::getFrameSource(const FrameId& frame)
{
    const auto found = sources.find(frame);
    return found == sources.end() ? std::vector<std::uint8_t>() : found->second;
}

std::shared_ptr<OperationResult> FakeBrowser::executeScriptCommand(const std::wstring& script, const FrameId&)
{
    scripts.push_back(script);
    // Each result is handed out once: the member is left null, so a second command gets null
    // unless the test sets a new result.
    return std::exchange(scriptResult, nullptr);
}

} // namespace ostrel::test
