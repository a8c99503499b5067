#pragma once
// What one load-test worker is made from: the controller fills one for each worker it creates
// and hands it to its factory; an in-process session takes it whole.

#include "app/loadtest/SessionScript.h"

#include <memory>
#include <string>

namespace ostrel {

class ScriptDocument;
class Statistics;

struct WorkerSetup {
    ScriptDocument* document = nullptr;
    // The engine by name: "Raw", "MSHTML" (headless Chromium) or an external one.
    std::wstring engine;
    // The thread item the worker plays.
    long itemId = 0;
    std::shared_ptr<Statistics> statistics;
    unsigned startDelayMs = 0;
    // Below 0: until stopped.
    int iterations = -1;
    // The worker's number in the load test (the value of its threadNum variable).
    int index = 0;
    // Prints a console line per played response.
    bool verbose = false;
    // Starts each iteration without the cookies of the last.
    bool clearCookies = false;
    // Sets the script's thread number variable.
    bool numberThreads = false;
    // What the in-process sessions of one createThreads copy their script from: read from the
    // document once for all of them (none: the session reads the document itself).
    std::shared_ptr<const SessionScript> script;
};

} // namespace ostrel
