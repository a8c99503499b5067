#pragma once
// Running a window test on a real X11 display as well as offscreen: the test starts itself again in
// a child process, on an X server of its own (Xvfb, no TCP) with Qt's xcb platform, and passes only
// when the child's run passes. The child finds `marker` in its environment.

#include "tests/support/PrivateXServer.h"
#include "tests/ui/support/ProgramWait.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace ostrel::test {

// Whether this process is the run on the X server that `marker` asks for.
inline bool isRunOnPrivateX(const char* marker) { return std::getenv(marker) != nullptr; }

// Runs the current test again in a child on a private X server; the test fails when the child
// does not pass within the (scaled) bound.
inline void runThisTestOnPrivateX(const char* marker, std::chrono::milliseconds bound = std::chrono::minutes(3))
{
    const PrivateXServer display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(marker), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.display()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromLatin1(test.test_suite_name()), QString::fromLatin1(test.name()));
    // The program as it was started: a rebuild meanwhile may have replaced the file.
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    if (const std::string deleted = " (deleted)"; program.ends_with(deleted))
        program.resize(program.size() - deleted.size());
    child.start(QString::fromStdString(program), { filter });
    ASSERT_TRUE(waitForProgramEnd(child, bound, "the test on the X server")) << "the run on the X server did not end";
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace ostrel::test
