// The Qt-free folder helpers must find the same folders as Qt, which the widgets use.
#include "core/model/MiscFolders.h"
#include "tests/support/TestSupport.h"

#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace ostrel;

// Points HOME and XDG_DATA_HOME at a temporary directory and compares the folder helpers with
// QStandardPaths, once with the data variable unset and once with it set. Both sides read the
// environment at call time, and it is shared by the whole process, so the old values are put back
// at the end.
TEST(FolderLocations, MatchQtsGenericDataAndDocumentsLocations)
{
    test::TempDir dir;
    const auto restore = [](const char* name, const char* old) {
        if (old)
            ::setenv(name, old, 1);
        else
            ::unsetenv(name);
    };
    const char* oldData = std::getenv("XDG_DATA_HOME");
    // Copied, because a later setenv may invalidate the pointer from getenv. An empty optional
    // means the variable was unset, which restore treats differently from empty text.
    const std::optional<std::string> savedData = oldData ? std::optional<std::string>(oldData) : std::nullopt;
    const char* oldHome = std::getenv("HOME");
    const std::optional<std::string> savedHome = oldHome ? std::optional<std::string>(oldHome) : std::nullopt;

    ::setenv("HOME", dir.path().c_str(), 1);
    for (const char* dataHome : { "", "custom-data" }) {
        SCOPED_TRACE(dataHome);
        if (*dataHome)
            ::setenv("XDG_DATA_HOME", (dir.path() / dataHome).c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(MiscUtils::getLocalAppDataDir(),
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdWString());
    }
    EXPECT_EQ(MiscUtils::getMyDocumentsDirectory(),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdWString());

    restore("XDG_DATA_HOME", savedData ? savedData->c_str() : nullptr);
    restore("HOME", savedHome ? savedHome->c_str() : nullptr);
}
