/*
 * Moves a result and its reply over a byte stream and decides which classes each side may read. A
 * worker sends writeSecret, then writeResult, and waits in readReply; the listener mirrors this
 * with readSecret, readRequest and writeReply, and the order matters because nothing in the bytes
 * marks the steps. Both writers share writeObject, while each reader gives its archive its own
 * class filter. The set behind the listener's filter is shared by the whole process and guarded by
 * a mutex.
 */
#include "app/loadtest/ResultsProtocol.h"

#include "app/loadtest/ResultsArchive.h"
#include "app/loadtest/ThreadCommand.h"
#include "app/loadtest/ThreadResult.h"
#include "core/archive/ByteStream.h"
#include "base/GenericException.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include <sys/random.h>

namespace ostrel {

namespace {

// Classes of the protocol itself; a Summary travels inside results and inside their items.
constexpr std::string_view PROTOCOL_CLASSES[] = { "ThreadResult", "ThreadResultItem", "Summary" };
// Records that workers post with their results, and the objects those records hold.
constexpr std::string_view RESULT_ITEM_CLASSES[]
    = { "Response", "ResponseError", "RequestInfo", "PlayContext", "AssertionFailure", "CaptureItem" };
// Not among the names above, so a listener refuses this class in a request unless someone adds it.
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
    // The transparent comparator lets contains() look up a string_view without building a string.
    std::set<std::string, std::less<>> m_names;
};

AllowedClasses& allowedClasses()
{
    // Built on first use, which the language makes thread-safe, so a class may be added even
    // during static initialisation.
    static AllowedClasses classes;
    return classes;
}

// The object stays the caller's; a null pointer is valid here, as writeReply passes one for "no
// command".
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

std::string makeResultsSecret()
{
    // Each byte becomes two hex digits, so 64 characters need 32 bytes.
    std::array<unsigned char, RESULTS_SECRET_LENGTH / 2> random {};
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from what is already filled.
    while (filled < random.size()) {
        const ssize_t got = ::getrandom(random.data() + filled, random.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw GenericException(L"No random bytes for the results listener's secret: %s", std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string secret;
    secret.reserve(RESULTS_SECRET_LENGTH);
    for (const unsigned char byte : random) {
        // High half first: 0xA7 becomes "a7".
        secret += DIGITS[byte >> 4];
        secret += DIGITS[byte & 0x0F];
    }
    return secret;
}

void writeSecret(ByteStream& stream, std::string_view secret)
{
    // A longer secret is cut, so the reader's fixed count always ends exactly where the archive
    // begins.
    std::string token(secret.substr(0, RESULTS_SECRET_LENGTH));
    token.resize(RESULTS_SECRET_LENGTH, '\0');
    stream.write(token.data(), token.size());
}

bool readSecret(ByteStream& stream, std::string_view expected)
{
    std::array<char, RESULTS_SECRET_LENGTH> token {};
    std::size_t got = 0;
    // One read may bring only part of the token; a count of 0 before it is complete means no
    // match.
    while (got < token.size()) {
        const std::size_t count = stream.read(token.data() + got, token.size() - got);
        if (count == 0)
            return false;
        got += count;
    }
    // Must come before the comparison, which indexes expected up to the full length.
    if (expected.size() != RESULTS_SECRET_LENGTH)
        return false;
    // Every byte is looked at whatever the first difference: the time taken tells nothing.
    unsigned difference = 0;
    // Differing bits accumulate: 'a' against 'c' leaves 0x02, which later equal bytes cannot
    // clear.
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(token[i]) ^ static_cast<unsigned char>(expected[i]);
    return difference == 0;
}

void allowResultItemClass(std::string className) { allowedClasses().add(std::move(className)); }

bool isResultClassAllowed(std::string_view className) { return allowedClasses().contains(className); }

} // namespace ostrel
