#pragma once
// The load-test context every program document owns, for tests that post, file or join.

#include "app/loadtest/LoadTestContext.h"
#include "app/shell/OstrelDoc.h"

#include <gtest/gtest.h>

namespace ostrel::test {

inline LoadTestContext& loadTestOf(COstrelDoc& document)
{
    LoadTestContext* context = LoadTestContext::find(&document);
    EXPECT_NE(context, nullptr);
    return *context;
}

// Drops everything queued for the document.
inline void dropQueuedResults(COstrelDoc& document)
{
    loadTestOf(document).results().drain([](ThreadResultQueue::Entry&) { return true; });
}

} // namespace ostrel::test
