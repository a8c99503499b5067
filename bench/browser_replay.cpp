// Writes the script that bench/browser_replay.sh plays with `ostrun -e MSHTML`: the wiki session
// of bench/browser_replay_site.py (log in, edit with the session's token, save answered 302, view,
// search, a page with late requests, a page with a long-polling request, log out), every request
// waiting for its page to be quiet for 500 ms. The site is the variable ${site}.
// Usage: bench_browser_replay <script.ox>. Its own main: nothing here is a Google benchmark.
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/variables/VariableSetter.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

using namespace ostrel;

namespace {

struct Field {
    const wchar_t* name;
    const wchar_t* value;
};

Request& addRequest(COstrelDoc& document, Step& step, const std::wstring& path, std::int32_t method,
    std::initializer_list<Field> fields = {})
{
    auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
    request.setHost(L"${site}");
    request.setPath(path);
    request.setDefaultMethod(method);
    request.setQuiescenceTimeMs(500);
    for (const Field& field : fields)
        request.addItem(std::make_unique<Parameter>(&document, field.name, field.value, true, method));
    return request;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <script.ox>\n", argv[0]);
        return 1;
    }
    COstrelDoc document;
    auto& step = static_cast<Step&>(*document.getScript()->addItem(std::make_unique<Step>(&document, L"wiki")));
    addRequest(document, step, L"/login", Request::METHOD_GET);
    addRequest(document, step, L"/login", Request::METHOD_POST, { { L"user", L"tester" }, { L"password", L"pw" } });
    addRequest(document, step, L"/edit", Request::METHOD_GET, { { L"page", L"Sandbox" } });
    auto& token = static_cast<VariableSetter&>(*step.addItem(std::make_unique<VariableSetter>(&document)));
    token.setType(VariableSetter::TYPE_REGEX);
    token.setVariableName(L"token");
    token.setRegex(LR"re(name="token" value="([0-9a-f]+)")re");
    addRequest(document, step, L"/save?page=Sandbox", Request::METHOD_POST,
        { { L"token", L"${token}" }, { L"text", L"Edited by the bench." } });
    addRequest(document, step, L"/view", Request::METHOD_GET, { { L"page", L"Sandbox" } });
    addRequest(document, step, L"/search", Request::METHOD_GET, { { L"q", L"sandbox" } });
    addRequest(document, step, L"/late", Request::METHOD_GET);
    addRequest(document, step, L"/poll", Request::METHOD_GET);
    addRequest(document, step, L"/logout", Request::METHOD_GET);
    document.defineVariable(L"token", L"none");
    document.defineVariable(L"site", L"127.0.0.1:8080");
    const std::filesystem::path path(argv[1]);
    if (!document.file().onSaveDocument(path.wstring())) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
