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

} // namespace ostrel::test
