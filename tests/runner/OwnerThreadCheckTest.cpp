// The check that only a document's thread changes its live tree holds in the optimised build as well:
// there it is on only where a process asks for it (every test program does, as it starts), and a
// change from another thread ends the process, naming the item and both threads. Labelled e2e so that
// the release step, which builds and runs only such programs, runs it in the build it speaks of.
#include "app/shell/OstrelDoc.h"
#include "core/engine/Step.h"
#include "core/model/OwnerThread.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace ostrel;

OSTREL_TEST_LABEL(OwnerThreadCheck, e2e);

TEST(OwnerThreadCheck, AChangeFromAnotherThreadEndsTheProgramInThisBuildToo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(OwnerThread::enforced());
    COstrelDoc document;
    ScriptItem& root = document.getRoot();
    const std::size_t before = root.getSubItems().size();
    const auto fromAnotherThread = [&] {
        std::thread worker([&] { root.addItem(std::make_unique<Step>(&document, L"Late")); });
        worker.join();
    };
    EXPECT_DEATH(fromAnotherThread(), "changed off its document's thread: .* owned by thread");
    // Its own thread changes it as before.
    root.addItem(std::make_unique<Step>(&document, L"Own"));
    EXPECT_EQ(root.getSubItems().size(), before + 1);
}
