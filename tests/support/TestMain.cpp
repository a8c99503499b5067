// Entry point of every test program: sets the defaults the tests rely on, whoever starts them.
#include "core/model/OwnerThread.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Widgets and WebEngine never need a display in tests.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
#ifdef OSTREL_TEST_FIXTURES_DIR
    ::setenv("OSTREL_TEST_FIXTURES", OSTREL_TEST_FIXTURES_DIR, 0);
#endif
    // A change to a live script tree off its document's thread stops the test at once, in the
    // release tree too (where the browser tests run).
    ostrel::OwnerThread::enforce();
    ::testing::InitGoogleTest(&argc, argv);
    // Under CTest each test is checked for the labels its sources declare, as this tree gives them.
#ifdef OSTREL_THREAD_TEST_PROGRAM
    ostrel::test::checkDeclaredTestLabels(ostrel::test::LabelledTree::ThreadSanitizer);
#else
    ostrel::test::checkDeclaredTestLabels(ostrel::test::LabelledTree::Main);
#endif
    return RUN_ALL_TESTS();
}
