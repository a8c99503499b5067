#pragma once
// What recording the tester's session on the record site must give in request mode, whichever
// browser fed the recorder: the requests in order, their parameters and form parts, their
// sub-requests, no header the browser adds on its own, and a response for each.

#include "app/browserhost/RecordingRequest.h"
#include "app/items/checks/Timer.h"
#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "base/Text.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/browser/Navigation.h"
#include "core/browser/Response.h"
#include "core/engine/ResponsesItem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

// The time recorded for the request's page, or -1 without a response.
inline long recordedTimeMs(Request& request)
{
    ResponsesItem* responses = request.getResponses();
    if (!responses)
        return -1;
    for (const auto& child : responses->getSubItems())
        if (auto* response = dynamic_cast<Response*>(child.get()))
            return response->getTimeMs();
    return -1;
}

inline std::vector<Request*> requestsOf(const ScriptItem& parent)
{
    std::vector<Request*> found;
    for (const auto& child : parent.getSubItems())
        if (auto* request = dynamic_cast<Request*>(child.get()))
            found.push_back(request);
    return found;
}

// Whether a request is still being recorded into the step (its placeholder stands there).
inline bool hasRecordingPlaceholder(const ScriptItem& step)
{
    for (const auto& item : step.getSubItems())
        if (dynamic_cast<RecordingRequest*>(item.get()))
            return true;
    return false;
}

// Log in, search, upload a file (the form's button named), look at the frames.
inline void expectRecordedSiteSession(const std::vector<Request*>& requests)
{
    struct Expected {
        std::wstring path, method;
        std::vector<std::wstring> children; // parameter names, form parts as "part"
        std::vector<std::pair<std::wstring, std::int32_t>> subRequests; // path, execution mode
    };
    const Expected expected[] = {
        { L"/login", L"GET", {}, {} },
        { L"/login", L"POST", { L"token", L"user", L"password" }, { { L"/home", Request::MODE_REDIRECT } } },
        { L"/search", L"GET", {}, { { L"/api/status", Request::MODE_XHR } } },
        { L"/results", L"GET", { L"q" }, {} },
        { L"/upload", L"GET", {}, {} },
        { L"/upload", L"POST", { L"part", L"part", L"part" }, {} },
        { L"/frames", L"GET", {},
            { { L"/frame/left", Request::MODE_WINDOW }, { L"/frame/right", Request::MODE_WINDOW } } },
    };
    ASSERT_EQ(requests.size(), std::size(expected));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        Request& request = *requests[i];
        SCOPED_TRACE(toUtf8(expected[i].path + L" " + expected[i].method));
        EXPECT_EQ(request.getPath(Request::Substitute::No), expected[i].path);
        EXPECT_EQ(request.getMethodName(), expected[i].method);
        std::vector<std::wstring> children;
        std::vector<std::pair<std::wstring, std::int32_t>> subRequests;
        for (const auto& child : request.getSubItems()) {
            if (auto* parameter = dynamic_cast<Parameter*>(child.get()))
                children.push_back(parameter->getName());
            else if (dynamic_cast<FormPartItem*>(child.get()))
                children.push_back(L"part");
            else if (auto* sub = dynamic_cast<Request*>(child.get())) {
                EXPECT_FALSE(sub->isActive());
                subRequests.emplace_back(sub->getPath(Request::Substitute::No), sub->getExecutionMode());
            }
        }
        EXPECT_EQ(children, expected[i].children);
        EXPECT_EQ(subRequests, expected[i].subRequests);
        // What the page adds, never what the browser adds on its own.
        EXPECT_EQ(request.getHeaders().find(L"Cookie"), std::wstring::npos) << toUtf8(request.getHeaders());
        EXPECT_EQ(request.getHeaders().find(L"User-Agent"), std::wstring::npos);
        EXPECT_NE(request.getResponses(), nullptr) << "no response recorded";
    }
}

// The step's items as a tester sees them in navigation mode: what each one is and what it holds.
inline std::vector<std::wstring> describeRecordedItems(const ScriptItem& step)
{
    std::vector<std::wstring> items;
    for (const auto& child : step.getSubItems()) {
        if (auto* request = dynamic_cast<Request*>(child.get()))
            items.push_back(L"request " + request->getPath(Request::Substitute::No));
        else if (auto* populator = dynamic_cast<FormPopulator*>(child.get())) {
            std::wstring fields = L"form " + populator->getFormName() + L":";
            for (const FormValue* value : populator->getFormValues())
                fields += L" " + value->getName() + L"=" + value->getValue();
            items.push_back(fields);
        } else if (auto* navigation = dynamic_cast<Navigation*>(child.get()))
            items.push_back(L"navigation " + navigation->getValue());
        else if (dynamic_cast<Timer*>(child.get()))
            items.push_back(L"timer");
        else
            items.push_back(L"other");
    }
    return items;
}

// The request-mode session the site was built for: log in as `user`, search (the page's
// XMLHttpRequest answered), upload a file that `chooseFile` puts in the upload form's file input
// as that browser lets a tester, look at the frames. Works with any session that opens an
// address, types into and clicks an element, and reads the page's text.
template <typename Session> void browseForRequests(
    Session& s, const std::wstring& loginUrl, const std::wstring& user, const std::function<void()>& chooseFile)
{
    s.open(loginUrl);
    s.type(L"input[name=user]", user);
    s.type(L"input[name=password]", L"secret");
    s.click(L"#signin");
    ASSERT_NE(s.pageText().find(L"Welcome " + user), std::wstring::npos) << toUtf8(s.pageText());
    s.click(L"a[href=\"/search\"]");
    ASSERT_TRUE(s.pumpUntil([&] { return s.pageText().find(L"\"status\"") != std::wstring::npos; }));
    s.type(L"input[name=q]", L"pens");
    s.click(L"#find");
    s.click(L"a[href=\"/upload\"]");
    s.type(L"input[name=title]", L"notes");
    ASSERT_NO_FATAL_FAILURE(chooseFile());
    s.click(L"#send");
    ASSERT_NE(s.pageText().find(L"received a.txt for notes"), std::wstring::npos) << toUtf8(s.pageText());
    s.click(L"a[href=\"/frames\"]");
}

// The navigation-mode session on the record site: log in, search, look at the frames. Works with
// any session that opens an address, types into and clicks an element as a tester does.
template <typename Session> void browseForNavigations(Session& s, const std::wstring& loginUrl)
{
    s.open(loginUrl);
    s.type(L"input[name=user]", L"ann");
    s.type(L"input[name=password]", L"secret");
    s.click(L"#signin");
    s.click(L"a[href=\"/search\"]");
    s.type(L"input[name=q]", L"pens");
    s.click(L"#find");
    s.click(L"a[href=\"/frames\"]");
}

// What that session records: the hidden token is the page's, not the tester's (replay takes the
// page's fresh one); the field that turns autocompletion off comes last, and a timer waits after
// its form.
inline const std::vector<std::wstring>& recordedNavigations()
{
    static const std::vector<std::wstring> items { L"request /login", L"form login: password=secret user=ann", L"timer",
        L"navigation Sign in", L"navigation Search", L"form search: q=pens", L"navigation Find", L"navigation Frames" };
    return items;
}

} // namespace ostrel::test
