#pragma once
// Log capture for tests that check what a component logs.

#include "base/Logging.h"

#include <log4cpp/Category.hh>
#include <log4cpp/OstreamAppender.hh>
#include <log4cpp/PatternLayout.hh>

#include <sstream>
#include <string>

namespace ostrel::test {

// Collects what one category logs while it lives ("PRIORITY message" lines).
class LogCapture {
public:
    explicit LogCapture(const std::string& name)
        : m_category(logCategory(name))
    {
        auto* appender = new log4cpp::OstreamAppender("capture", &m_out); // the category owns it
        auto* layout = new log4cpp::PatternLayout(); // the appender owns it
        layout->setConversionPattern("%p %m%n");
        appender->setLayout(layout);
        m_category.addAppender(appender);
        m_category.setAdditivity(false);
        setLogPriority(m_category, log4cpp::Priority::DEBUG);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture() { m_category.removeAllAppenders(); }
    [[nodiscard]] std::string text() const { return m_out.str(); }

private:
    std::ostringstream m_out;
    log4cpp::Category& m_category;
};

} // namespace ostrel::test
