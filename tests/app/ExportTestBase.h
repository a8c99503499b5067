#pragma once
// A document's exports in a test: temporary files go to a folder of the test's own (so a test can
// check none is left behind), the stylesheets come from the source tree's resources folder.

#include "app/shell/OstrelDoc.h"

#include "core/model/MiscFolders.h"
#include "base/Text.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ostrel::test {

class ExportTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TMPDIR", m_tmp.path().c_str(), 1);
        preferences.ints[L"Enable Recording on Startup"] = 0;
        MiscUtils::setInstallDirectory(fromUtf8((fixturesDir() / ".." / ".." / "resources").string()));
    }
    void TearDown() override
    {
        MiscUtils::setInstallDirectory(L"");
        ::unsetenv("TMPDIR");
    }
    [[nodiscard]] std::wstring path(const std::string& name) const { return fromUtf8(m_dir.file(name).string()); }
    [[nodiscard]] std::string read(const std::string& name) const { return readFileBytes(m_dir.file(name)); }

    TempDir m_tmp;
    TempDir m_dir;
    FakePreferences preferences;
    COstrelDoc doc { &preferences };
};

} // namespace ostrel::test
