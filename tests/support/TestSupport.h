#pragma once
// Small helpers shared by the tests.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

// Where the program's tests see Qt, the waits below keep its events flowing.
#if __has_include(<QCoreApplication>)
#include <QCoreApplication>
#include <QThread>
#define OSTREL_TEST_WAITS_WITH_QT 1
#endif

namespace ostrel::test {

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::filesystem::path file(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// The folder of checked-in test fixtures (tests/fixtures).
[[nodiscard]] std::filesystem::path fixturesDir();

[[nodiscard]] std::string readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, const std::string& bytes);

// Whether the condition keeps holding for the whole span: false as soon as it does not. Shows that
// nothing happens within a time. On the thread of a Qt application its events keep flowing
// meanwhile, as QTest::qWait keeps them; elsewhere the thread sleeps between looks.
[[nodiscard]] inline bool staysFor(std::chrono::milliseconds span, const std::function<bool()>& holds)
{
    using namespace std::chrono;
#if defined(OSTREL_TEST_WAITS_WITH_QT)
    const QCoreApplication* app = QCoreApplication::instance();
    const bool withEvents = app && app->thread() == QThread::currentThread();
#endif
    const auto until = steady_clock::now() + span;
    while (holds()) {
        const auto left = duration_cast<milliseconds>(until - steady_clock::now());
        if (left <= milliseconds::zero())
            return true;
        const milliseconds slice = std::min(left, milliseconds(10));
#if defined(OSTREL_TEST_WAITS_WITH_QT)
        if (withEvents) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(slice.count()));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
#endif
        std::this_thread::sleep_for(slice);
    }
    return false;
}

} // namespace ostrel::test
