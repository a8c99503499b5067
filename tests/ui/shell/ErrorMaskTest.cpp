// The error mask of recorded responses: a failed response is kept as a success when the playing
// item, or an item above it, ignores errors whose filter matches the response's label in the tree.
#include "app/browserhost/CheckErrorMaskFilter.h"

#include "app/shell/DocumentFile.h"
#include "app/items/http/Request.h"
#include "core/browser/Response.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "core/model/Summary.h"

#include "tests/ui/support/WindowTestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

TEST(ErrorMask, IgnoredErrorsOfTheItemOrItsAncestorsAreKeptAsSuccesses)
{
    struct Case {
        const char* name;
        bool requestIgnores;
        std::wstring requestFilter;
        bool stepIgnores;
        std::wstring stepFilter;
        std::uint32_t code;
        bool errorKept;
    };
    const Case cases[] = {
        { "nothing ignored", false, L"", false, L"", 404, true },
        { "the item's filter matches", true, L"Error 404", false, L"", 404, false },
        { "the item's filter misses", true, L"Error 500", false, L"", 404, true },
        { "an empty filter ignores every error", true, L"", false, L"", 500, false },
        { "the step above ignores it", false, L"", true, L"Error 4[0-9]{2}", 403, false },
        { "no code: the label is HTTP Error", true, L"^HTTP Error$", false, L"", 0, false },
    };
    // In the window's document (the tree's handlers label the response) and in one without a
    // tree (the response's label as its handler would write it).
    FrameEnvironment env;
    COstrelDoc windowless;
    windowless.file().onNewDocument();
    windowless.file().resetDocument();
    for (COstrelDoc* document : { &env.frame->document(), &windowless }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (document == &windowless ? " (no tree)" : " (window)"));
            auto& step = static_cast<Step&>(*document->getRoot().addItem(std::make_unique<Step>(document, L"S")));
            auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(document)));
            step.setIgnoreErrors(c.stepIgnores);
            step.setErrorFilter(c.stepFilter);
            request.setIgnoreErrors(c.requestIgnores);
            request.setErrorFilter(c.requestFilter);
            Response response(document, std::string("<p>not found</p>"), 25);
            response.setErrorCode(c.code);
            response.setErrorFlag(true);
            EXPECT_TRUE(CheckErrorMaskFilter(request).accept(response));
            EXPECT_EQ(response.getErrorFlag(), c.errorKept);
            EXPECT_EQ(response.getSummary().getFailed(), c.errorKept ? 1 : 0);
            Response good(document, std::string("<p>ok</p>"), 25);
            EXPECT_TRUE(CheckErrorMaskFilter(request).accept(good));
            EXPECT_FALSE(good.getErrorFlag());
        }
    }
}
