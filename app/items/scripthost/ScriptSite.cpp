#include "app/items/scripthost/ScriptSite.h"

#include "app/items/variables/VariableHost.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/browser/Browser.h"
#include "core/browser/BrowserDocument.h"
#include "core/browser/OperationResult.h"
#include "core/engine/PlayDocument.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Variable.h"
#include "platform/scripthost/JsEngine.h"

namespace ostrel {

log4cpp::Category& ScriptSite::log = logCategory("ScriptSite");

namespace {
using scripthost::HostValue;
using scripthost::JsEngine;

std::wstring argument(const std::vector<HostValue>& arguments, std::size_t index)
{
    return index < arguments.size() ? JsEngine::toText(arguments[index]) : std::wstring();
}

Browser& activeBrowser(ScriptDocument& document)
{
    Browser* browser = document.get<PlayDocument>().getActiveBrowser();
    if (!browser)
        throw GenericException(L"There is no browser");
    return *browser;
}
} // namespace

ScriptSite::ScriptSite(std::wstring name, ScriptDocument& document)
    : m_name(std::move(name))
    , m_engine(std::make_unique<JsEngine>())
{
    scripthost::HostObject ostrel { L"ostrel", {}, true };
    ostrel.methods[L"result"] = [&document](const std::vector<HostValue>& arguments) -> HostValue {
        const std::wstring status = argument(arguments, 1);
        if (auto* browsers = document.find<BrowserDocument>())
            browsers->setScriptResult(std::make_shared<OperationResult>(
                argument(arguments, 0), status.empty() ? 0 : std::stol(status), argument(arguments, 2)));
        return {};
    };
    ostrel.methods[L"getVariable"] = [&document](const std::vector<HostValue>& arguments) -> HostValue {
        const std::shared_ptr<Variable> variable = document.getVariable(argument(arguments, 0));
        return variable ? HostValue(variable->getValue()) : HostValue();
    };
    ostrel.methods[L"setVariable"] = [&document](const std::vector<HostValue>& arguments) -> HostValue {
        VariableHost* host = VariableHost::hostOf(&document);
        if (!host)
            throw GenericException(L"Variables cannot be set in this document");
        host->setVariableValue(argument(arguments, 0), argument(arguments, 1));
        return {};
    };
    ostrel.methods[L"info"] = [this](const std::vector<HostValue>& arguments) -> HostValue {
        logInfo(log, L"Script %s: %s", m_name, argument(arguments, 0));
        return {};
    };
    m_engine->addObject(std::move(ostrel));

    scripthost::HostObject browser { L"browser", {}, false };
    browser.methods[L"location"] = [&document](const std::vector<HostValue>&) -> HostValue {
        return activeBrowser(document).getCurrentLocation();
    };
    browser.methods[L"navigate"] = [&document](const std::vector<HostValue>& arguments) -> HostValue {
        NavigationRequest request;
        request.url = document.expandVariables(argument(arguments, 0));
        activeBrowser(document).navigate(request);
        return {};
    };
    m_engine->addObject(std::move(browser));
}

ScriptSite::~ScriptSite() = default;

void ScriptSite::exec(const std::wstring& text) { exec(text, scripthost::RunLimit {}); }

void ScriptSite::exec(const std::wstring& text, const scripthost::RunLimit& limit)
{
    const std::optional<scripthost::ScriptError> error = m_engine->run(text, limit);
    if (!error)
        return;
    if (error->stopped != scripthost::ScriptError::Stopped::No)
        throw Stopped(error->message, error->stopped == scripthost::ScriptError::Stopped::Deadline);
    throw GenericException(L"%s (line %d)", error->message, error->line);
}

void ScriptSite::load(const std::wstring& source)
{
    if (m_loaded.contains(source))
        return;
    exec(source);
    m_loaded.insert(source);
}

std::optional<std::wstring> ScriptSite::getVariable(const std::wstring& name) { return m_engine->getVariable(name); }

bool ScriptSite::hasFunction(const std::wstring& name) { return m_engine->hasFunction(name); }

ScriptSiteHost* ScriptSiteHost::hostOf(ScriptDocument* document)
{
    return document ? document->find<ScriptSiteHost>() : nullptr;
}

} // namespace ostrel
