#pragma once
// A script whose script host item makes a value that the request after it sends: the item's
// JavaScript sets the variable "greeting", the request sends it to the echo server (httpbin's
// /anything, host "${site}") and an assertion fails the request unless the echo holds it.

#include "app/items/checks/Assertion.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/scripthost/WSHItem.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/Step.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace ostrel::test {

// What the echo holds when the script host item ran.
inline constexpr std::wstring_view SCRIPT_HOST_GREETING = L"made-by-script-42";

inline void writeScriptHostScript(const std::filesystem::path& file)
{
    COstrelDoc document;
    auto& step = *document.getScript()->addItem(std::make_unique<Step>(&document, L"hosted"));
    auto& host = static_cast<WSHItem&>(*step.addItem(std::make_unique<WSHItem>(&document, L"Greeter")));
    host.setScriptText(L"function execute() {\n"
                       L"  ostrel.setVariable('greeting', 'made-by-script-' + (40 + 2));\n"
                       L"  return true;\n"
                       L"}\n");
    auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
    request.setHost(L"${site}");
    request.setPath(L"/anything");
    request.setDefaultMethod(Request::METHOD_GET);
    request.addItem(std::make_unique<Parameter>(&document, L"g", L"${greeting}", true, Request::METHOD_GET));
    auto& assertion = static_cast<Assertion&>(*request.addItem(std::make_unique<Assertion>(&document)));
    assertion.setViolationAction(Assertion::MARK_AS_FAILED);
    auto check = std::make_unique<ContentCheckItem>(&document);
    check->setPattern(std::wstring(SCRIPT_HOST_GREETING));
    check->setType(ContentCheckItem::TYPE_CONTAINS);
    assertion.addItem(std::move(check));
    document.defineVariable(L"greeting", L"not-set-by-the-script");
    ASSERT_TRUE(document.file().onSaveDocument(file.wstring())) << file;
}

// A script whose script host item never ends its execute() (a loop without end) and has a time-out
// of `timeoutSeconds`; a request to the echo server ("${site}") follows it in the same step.
inline void writeLoopingScriptHostScript(const std::filesystem::path& file, int timeoutSeconds)
{
    COstrelDoc document;
    auto& step = *document.getScript()->addItem(std::make_unique<Step>(&document, L"looping"));
    auto& host = static_cast<WSHItem&>(*step.addItem(std::make_unique<WSHItem>(&document, L"Looper")));
    host.setScriptText(L"function execute() {\n"
                       L"  for (;;) {}\n"
                       L"}\n");
    host.setTimeoutEnabled(true);
    host.setTimeoutSeconds(timeoutSeconds);
    auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
    request.setHost(L"${site}");
    request.setPath(L"/anything");
    request.setDefaultMethod(Request::METHOD_GET);
    ASSERT_TRUE(document.file().onSaveDocument(file.wstring())) << file;
}

// A script host item with that source and a time-out of `timeoutSeconds` (none for 0), a request
// to the echo server ("${site}") after it in the same step.
inline void writeHostedSourceScript(const std::filesystem::path& file, const std::wstring& source, int timeoutSeconds)
{
    COstrelDoc document;
    auto& step = *document.getScript()->addItem(std::make_unique<Step>(&document, L"looping"));
    auto& host = static_cast<WSHItem&>(*step.addItem(std::make_unique<WSHItem>(&document, L"Looper")));
    host.setScriptText(source);
    host.setTimeoutEnabled(timeoutSeconds > 0);
    host.setTimeoutSeconds(timeoutSeconds);
    auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
    request.setHost(L"${site}");
    request.setPath(L"/anything");
    request.setDefaultMethod(Request::METHOD_GET);
    ASSERT_TRUE(document.file().onSaveDocument(file.wstring())) << file;
}

// Scripts that never end, in every shape a script can loop: `CALL` in a source stands for calls
// into the program (the caller puts in those its program can make).
struct LoopingSource {
    const char* name;
    std::wstring_view source;
};
inline constexpr std::wstring_view LOOP_CALL = L"CALL";
inline constexpr LoopingSource LOOPING_SOURCES[] = {
    { "top-level loop", L"var n = 0;\nfor (;;) { n++; }\n" },
    { "loop in execute()", L"function execute() {\n  var n = 0;\n  for (;;) { n++; }\n}\n" },
    { "top-level loop of calls", L"for (;;) { CALL }\n" },
    { "loop of calls in execute()", L"function execute() {\n  for (;;) { CALL }\n}\n" },
};

// The source with its calls put in.
inline std::wstring withCalls(std::wstring_view source, std::wstring_view calls)
{
    std::wstring text(source);
    if (const std::size_t at = text.find(LOOP_CALL); at != std::wstring::npos)
        text.replace(at, LOOP_CALL.size(), calls);
    return text;
}

} // namespace ostrel::test
