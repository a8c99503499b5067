// Recorded requests rewritten to use host and port variables.
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/model/Variable.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// A host and port value becomes two variables, and the scheme of the matching requests moves into
// the host variable. The four hosts are a bare name, the exact host and port, the same name with
// another port, and a stranger.
TEST(ReplaceValueWithVariable, RewritesMatchingHostsAndPortsAndDefinesTheVariables)
{
    COstrelDoc doc;
    doc.file().onNewDocument();
    std::vector<Request*> requests;
    for (const wchar_t* host : { L"example.org", L"example.org:8080", L"example.org:9", L"other.org" }) {
        auto request = std::make_unique<Request>(&doc);
        request->setHost(host);
        request->setProtocol(L"https");
        requests.push_back(static_cast<Request*>(doc.getRoot().addItem(std::move(request))));
    }
    // For example.org:9 only the name is replaced, giving ${host}:9.
    doc.variables().replaceValueWithVariable(L"example.org:8080", L"port", L"host", true);
    const std::vector<std::wstring> hosts { L"${host}", L"${host}:${port}", L"${host}:9", L"other.org" };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i]->getHost(Request::Substitute::No), hosts[i]);
        EXPECT_EQ(requests[i]->getProtocol(Request::Substitute::No), i < 3 ? L"" : L"https");
    }
    ASSERT_NE(doc.getVariable(L"host"), nullptr);
    EXPECT_EQ(doc.getVariable(L"host")->getValue(), L"https://example.org");
    EXPECT_TRUE(doc.getVariable(L"host")->getAutoLink());
    EXPECT_EQ(doc.getVariable(L"port")->getValue(), L"8080");
}

} // namespace
