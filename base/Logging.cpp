#include "base/Logging.h"

#include <log4cpp/BasicLayout.hh>
#include <log4cpp/FileAppender.hh>

#include <fcntl.h>

#include <memory>
#include <vector>

namespace ostrel {

std::atomic<int> logging_detail::leastSevereEnabled { log4cpp::Priority::NOTSET };

namespace {
// Recomputed after each change of a priority, from every category there is: one made later
// takes its parents' priority, which is counted already.
void noteLeastSevereEnabled()
{
    const std::unique_ptr<std::vector<log4cpp::Category*>> categories(log4cpp::Category::getCurrentCategories());
    int least = log4cpp::Category::getRoot().getChainedPriority();
    if (categories)
        for (const log4cpp::Category* category : *categories)
            least = std::max(least, category->getChainedPriority());
    logging_detail::leastSevereEnabled.store(least, std::memory_order_relaxed);
}
} // namespace

void setLogPriority(log4cpp::Category& category, log4cpp::Priority::Value priority)
{
    category.setPriority(priority);
    noteLeastSevereEnabled();
}

log4cpp::Category& logCategory(const std::string& name) { return log4cpp::Category::getInstance(name); }

log4cpp::Category& logCategory(std::wstring_view name) { return log4cpp::Category::getInstance(toUtf8(name)); }

log4cpp::Priority::Value thresholdPriority(int threshold)
{
    switch (threshold) {
    case 0:
        return log4cpp::Priority::DEBUG;
    case 1:
        return log4cpp::Priority::INFO;
    case 2:
        return log4cpp::Priority::ERROR;
    default:
        return log4cpp::Priority::FATAL;
    }
}

bool configureLogging(bool enabled, int threshold, const std::wstring& logFile)
{
    log4cpp::Category& root = log4cpp::Category::getRoot();
    root.removeAllAppenders();
    if (!enabled || logFile.empty()) {
        setLogPriority(root, log4cpp::Priority::FATAL);
        return !enabled;
    }
    const std::string path = toUtf8(logFile);
    // The appender keeps going on a failed open; test the file ourselves so the caller can say so.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        setLogPriority(root, log4cpp::Priority::FATAL);
        return false;
    }
    auto* appender = new log4cpp::FileAppender("file", fd); // the category takes ownership
    appender->setLayout(new log4cpp::BasicLayout()); // the appender takes ownership
    root.addAppender(appender);
    setLogPriority(root, thresholdPriority(threshold));
    return true;
}

} // namespace ostrel
