#pragma once
// Points the user's data folder (XDG_DATA_HOME), and with it the tools and templates folders, at
// a fresh folder of its own for the scope of a test, and puts the old setting back.

#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace ostrel::test {

class ScopedDataHome {
public:
    ScopedDataHome()
    {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            m_old = old;
        ::setenv("XDG_DATA_HOME", m_dir.path().c_str(), 1);
    }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;
    ~ScopedDataHome()
    {
        if (m_old)
            ::setenv("XDG_DATA_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    [[nodiscard]] const std::filesystem::path& path() const { return m_dir.path(); }

private:
    TempDir m_dir;
    std::optional<std::string> m_old;
};

} // namespace ostrel::test
