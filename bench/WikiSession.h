#pragma once
// The wiki session that the browser replay benchmarks play against bench/browser_replay_site.py:
// log in, edit with the session's token, save (answered 302), view, search, a page with late
// requests, a page with a long-polling request, log out; every request waits for its page to be
// quiet for 500 ms. The site is the variable ${site}, defined as `site`.
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/variables/VariableSetter.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

namespace ostrel::bench {

// Saves the session as a script at `path`; false when it could not be written.
inline bool writeWikiSession(const std::filesystem::path& path, const std::wstring& site = L"127.0.0.1:8080")
{
    struct Field {
        const wchar_t* name;
        const wchar_t* value;
    };
    COstrelDoc document;
    auto& step = static_cast<Step&>(*document.getScript()->addItem(std::make_unique<Step>(&document, L"wiki")));
    const auto addRequest
        = [&](const std::wstring& where, std::int32_t method, std::initializer_list<Field> fields = {}) {
              auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
              request.setHost(L"${site}");
              request.setPath(where);
              request.setDefaultMethod(method);
              request.setQuiescenceTimeMs(500);
              for (const Field& field : fields)
                  request.addItem(std::make_unique<Parameter>(&document, field.name, field.value, true, method));
          };
    addRequest(L"/login", Request::METHOD_GET);
    addRequest(L"/login", Request::METHOD_POST, { { L"user", L"tester" }, { L"password", L"pw" } });
    addRequest(L"/edit", Request::METHOD_GET, { { L"page", L"Sandbox" } });
    auto& token = static_cast<VariableSetter&>(*step.addItem(std::make_unique<VariableSetter>(&document)));
    token.setType(VariableSetter::TYPE_REGEX);
    token.setVariableName(L"token");
    token.setRegex(LR"re(name="token" value="([0-9a-f]+)")re");
    addRequest(L"/save?page=Sandbox", Request::METHOD_POST,
        { { L"token", L"${token}" }, { L"text", L"Edited by the bench." } });
    addRequest(L"/view", Request::METHOD_GET, { { L"page", L"Sandbox" } });
    addRequest(L"/search", Request::METHOD_GET, { { L"q", L"sandbox" } });
    addRequest(L"/late", Request::METHOD_GET);
    addRequest(L"/poll", Request::METHOD_GET);
    addRequest(L"/logout", Request::METHOD_GET);
    document.defineVariable(L"token", L"none");
    document.defineVariable(L"site", site);
    return document.file().onSaveDocument(path.wstring());
}

} // namespace ostrel::bench
