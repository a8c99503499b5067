#include "app/loadtest/ResultsProtocol.h"

#include "app/loadtest/ResultsArchive.h"
#include "app/loadtest/ThreadCommand.h"
#include "app/loadtest/ThreadResult.h"
#include "core/archive/ByteStream.h"

#include <mutex>
#include <set>

namespace ostrel {

namespace {

// Classes of the protocol itself; a Summary travels inside results and inside their items.
constexpr std::string_view PROTOCOL_CLASSES[] = { "ThreadResult", "ThreadResultItem", "Summary" };
// Records that workers post with their results, and the objects those records hold.
constexpr std::string_view RESULT_ITEM_CLASSES[]
    = { "Response", "ResponseError", "RequestInfo", "PlayContext", "AssertionFailure", "CaptureItem" };
constexpr std::string_view REPLY_CLASS = "StopThreadCommand";

class AllowedClasses {
public:
    AllowedClasses()
    {
        m_names.insert(std::begin(PROTOCOL_CLASSES), std::end(PROTOCOL_CLASSES));
        m_names.insert(std::begin(RESULT_ITEM_CLASSES), std::end(RESULT_ITEM_CLASSES));
    }
    void add(std::string name)
    {
        std::lock_guard lock(m_lock);
        m_names.insert(std::move(name));
    }
    [[nodiscard]] bool contains(std::string_view name) const
    {
        std::lock_guard lock(m_lock);
        return m_names.find(name) != m_names.end();
    }

private:
    mutable std::mutex m_lock;
    std::set<std::string, std::less<>> m_names;
};

AllowedClasses& allowedClasses()
{
    static AllowedClasses classes;
    return classes;
}

void writeObject(ByteStream& stream, Persistent* object)
{
    CXArchive archive(stream, ArchiveMode::Store, RESULTS_ARCHIVE_BUFFER);
    archive.out(object);
    archive.close();
}

} // namespace

void writeResult(ByteStream& stream, ThreadResult& result) { writeObject(stream, &result); }

std::unique_ptr<Persistent> readRequest(ByteStream& stream)
{
    ResultsArchive archive(stream, isResultClassAllowed, RESULTS_ARCHIVE_BUFFER);
    archive.setForceNewIds(true);
    std::unique_ptr<Persistent> object;
    archive.in(object);
    return object;
}

void writeReply(ByteStream& stream, ThreadCommand* reply) { writeObject(stream, reply); }

std::unique_ptr<ThreadCommand> readReply(ByteStream& stream)
{
    ResultsArchive archive(
        stream, [](std::string_view name) { return name == REPLY_CLASS; }, RESULTS_ARCHIVE_BUFFER);
    std::unique_ptr<ThreadCommand> reply;
    archive.in(reply);
    return reply;
}

void allowResultItemClass(std::string className) { allowedClasses().add(std::move(className)); }

bool isResultClassAllowed(std::string_view className) { return allowedClasses().contains(className); }

} // namespace ostrel
