#pragma once
// Playing back a script recorded from the record site, whichever browser recorded it: what the
// tester adds before the raw engine can replay the request-mode session (the login page's token
// carried by a variable setter, a check of the login), ostrun started on the saved file, and the
// off-screen engine playing a saved script to its end.

#include "app/items/checks/Assertion.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/variables/VariableSetter.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "base/Text.h"
#include "tests/support/ProgramOnPage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace ostrel::test {

inline constexpr std::wstring_view TOKEN_EXPRESSION = LR"re(name="token" value="([0-9a-f]+)")re";

// What a tester adds to the recorded request-mode session (`requests` as recorded: the login
// page, then the login post): a setter that takes the token from the login page, the post's token
// parameter set from it, and a check that the login succeeded.
inline void addTokenSetterAndLoginCheck(
    ScriptDocument& doc, Step& step, const std::vector<Request*>& requests, std::wstring_view user = L"ann")
{
    ASSERT_GE(requests.size(), 2u);
    auto setter = std::make_unique<VariableSetter>(&doc);
    setter->setType(VariableSetter::TYPE_REGEX);
    setter->setVariableName(L"token");
    setter->setRegex(std::wstring(TOKEN_EXPRESSION));
    step.insertAfter(std::move(setter), requests[0]);
    for (const auto& child : requests[1]->getSubItems())
        if (auto* parameter = dynamic_cast<Parameter*>(child.get()); parameter && parameter->getName() == L"token")
            parameter->setValue(L"${token}");
    auto assertion = std::make_unique<Assertion>(&doc);
    assertion->setViolationAction(Assertion::MARK_AS_FAILED);
    auto check = std::make_unique<ContentCheckItem>(&doc);
    check->setPattern(L"Welcome " + std::wstring(user));
    check->setType(ContentCheckItem::TYPE_CONTAINS);
    assertion->addItem(std::move(check));
    step.insertAfter(std::move(assertion), requests[1]);
}

// Runs the program's ostrun (built beside the test programs) with the arguments; its exit code
// (-1 when it could not run) and its output.
inline int runOstrun(const std::vector<std::string>& arguments, std::string& output)
{
    const auto program = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "runner" / "ostrun";
    TempDir folder;
    const std::string log = folder.file("out.txt").string();
    std::vector<std::string> all { program.string() };
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    output = readFileBytes(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Plays the saved script from its start in an off-screen engine of the shared browser; the
// address the engine ended at (the test fails when play does not end in time).
inline std::wstring replayInOffscreenEngine(const std::string& path)
{
    ProgramOnPage replay;
    EXPECT_TRUE(replay.doc.file().onOpenDocument(fromUtf8(path))) << path;
    replay.doc.getEngine().getCurrentState().stop();
    EXPECT_TRUE(replay.play(4 * PAGE_WAIT)) << "replay did not end";
    return replay.engine.getCurrentLocation();
}

} // namespace ostrel::test
