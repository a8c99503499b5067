// Entry point of every test program: sets the defaults the tests rely on, whoever starts them.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Widgets and WebEngine never need a display in tests.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
#ifdef OSTREL_TEST_FIXTURES_DIR
    ::setenv("OSTREL_TEST_FIXTURES", OSTREL_TEST_FIXTURES_DIR, 0);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
