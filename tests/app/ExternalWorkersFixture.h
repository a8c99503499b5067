#pragma once
// A saved script with a thread item of external workers (ostrun processes) over one request to
// httpbin, with its listener on a port the system picks and a controller to start the workers.

#include "app/items/http/Request.h"
#include "app/loadtest/ThreadController.h"
#include "app/loadtest/ThreadItem.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/model/PreferenceSource.h"
#include "tests/app/LoadTestSupport.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace ostrel::test {

class ExternalWorkersFixture : public ::testing::Test {
protected:
    // The listener on a port the system picks, unless a test sets one before the first worker.
    class ListenerPreferences : public PreferenceSource {
    public:
        std::wstring getString(std::wstring_view) override { return {}; }
        int getInt(std::wstring_view name, int defaultValue) override
        {
            return name == RESULTS_LISTENER_PORT_SETTING ? port : defaultValue;
        }
        using PreferenceSource::getInt;
        int port = 0;
    };

    explicit ExternalWorkersFixture(const std::string& fileName)
    {
        loadTestOf(document).setRunnerProgram(
            std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "runner" / "ostrun");
        item = static_cast<ThreadItem*>(document.getRoot().addItem(std::make_unique<ThreadItem>(&document)));
        item->setEngine(std::wstring(ThreadController::EXTERNAL_ENGINE));
        request = static_cast<Request*>(item->addItem(std::make_unique<Request>(&document)));
        request->setHost(L"127.0.0.1:" + std::to_wstring(HttpFixtureServer::httpbin().port()));
        request->setPath(L"/get");
        const std::wstring path = dir.file(fileName).wstring();
        EXPECT_TRUE(document.file().onSaveDocument(path));
        document.file().setPathName(path);
        controller.setStopGrace(std::chrono::milliseconds(0));
    }
    ~ExternalWorkersFixture() override { stopWorkers(); }

    // Stops the workers and waits for them; again is harmless.
    void stopWorkers()
    {
        controller.stopAll();
        EXPECT_EQ(loadTestOf(document).waitForWorkers(std::chrono::seconds(30)), 0U);
    }

    TempDir dir;
    ListenerPreferences preferences;
    COstrelDoc document { &preferences };
    ThreadItem* item = nullptr;
    Request* request = nullptr;
    ThreadController controller { &document };
};

} // namespace ostrel::test
