/*
 * Keeps play counters that several threads change and read at once, and sums them up a tree of
 * items. A change is written as a small function on the plain Counts struct; update runs it under
 * the lock here and again on the interval summary, while readers work on a copy made by snapshot.
 * Summarizable rebuilds its summary from the children, either at once in notifyModified or later,
 * when getSummary finds that markModified has asked for it.
 */
#include "core/model/Summary.h"

#include "core/archive/CXArchive.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "base/Text.h"
#include "core/model/WrittenFormat.h"

#include <mutex>
#include <utility>

namespace ostrel {

// The schema number goes with the field tests in Serialize: timeouts need 2 and reviews need 3. A
// further field needs a higher number and a test in both branches there.
OSTREL_IMPLEMENT_SERIAL(Summary, "Summary", 3 | VERSIONABLE_SCHEMA)

log4cpp::Category& Summary::log = logCategory("Summary");

// Reviews are not listed here, though getAttribute and setAttribute accept that name through
// counterOf.
const std::array<std::wstring_view, Summary::NUM_COUNTABLE_ATTRIBUTES> Summary::COUNTABLE_ATTRIBUTES
    = { L"played", L"succeeded", L"failed", L"assertions", L"warnings", L"timeouts" };

namespace {
constexpr std::uint32_t NO_SCHEMA_KNOWN = 1000;
constexpr std::wstring_view AVERAGE_RESPONSE_TIME = L"averageResponseTime";
constexpr std::wstring_view MAX_RESPONSE_TIME = L"maxResponseTime";
// The two times stand between assertions and warnings, unlike in Counts, and toXml must pass its
// values in this order.
constexpr std::wstring_view SUMMARY_XML
    = L"<summary><played>%d</played><succeeded>%d</succeeded><failed>%d</failed><assertions>%d</assertions>"
      L"<averageResponseTime>%d</averageResponseTime><maxResponseTime>%d</maxResponseTime><warnings>%d</warnings>"
      L"<timeouts>%d</timeouts><reviews>%d</reviews></summary>";
} // namespace

Summary::Summary() = default;

Summary::Summary(const Summary& other)
    : Persistent(other)
    , m_counts(other.snapshot())
{
}

Summary& Summary::operator=(const Summary& other)
{
    if (this != &other) {
        // The other's lock is released before this one is taken, so two threads assigning a pair
        // of summaries to each other cannot deadlock. The interval summary of the target stays
        // chained and unchanged.
        const Counts counts = other.snapshot();
        std::lock_guard guard(m_lock);
        m_counts = counts;
    }
    return *this;
}

Summary::~Summary() = default;

Summary::Counts Summary::snapshot() const
{
    std::lock_guard guard(m_lock);
    return m_counts;
}

// The change runs once per summary, each time on that summary's own counts, so it must work from
// its argument alone and give the same effect when repeated. It runs with the lock held: keep it
// short, and call no getter of this summary from it, as that would want the same lock.
template <typename Change> void Summary::update(const Change& change)
{
    std::lock_guard guard(m_lock);
    change(m_counts);
    // Own lock first, then the interval's: the one order every update keeps.
    if (m_intervalSummary)
        m_intervalSummary->update(change);
}

void Summary::played(double responseTime, bool success)
{
    update([=](Counts& c) {
        ++c.played;
        ++(success ? c.succeeded : c.failed);
        if (responseTime > c.maxResponseTime)
            c.maxResponseTime = responseTime;
        // The play is already counted here, hence the played - 1. With two plays averaging 100 and
        // a new one of 200, played is 3 and the average becomes (2 * 100 + 200) / 3, about 133.3.
        // The first play sets the average outright. Failed plays weigh in as well.
        if (c.played <= 1)
            c.averageResponseTime = responseTime;
        else
            c.averageResponseTime = ((c.played - 1) * c.averageResponseTime + responseTime) / c.played;
    });
}

void Summary::asserted(long /*id*/, std::wstring_view /*text*/)
{
    update([](Counts& c) { ++c.assertions; });
}

void Summary::warning(long /*id*/)
{
    update([](Counts& c) { ++c.warnings; });
}

void Summary::timeout(long /*id*/)
{
    update([](Counts& c) { ++c.timeouts; });
}

void Summary::review()
{
    update([](Counts& c) { ++c.reviews; });
}

void Summary::setMaxResponseTime(double time)
{
    // Overwrites the maximum even with a smaller time, here and in the interval summary.
    update([=](Counts& c) { c.maxResponseTime = time; });
}

void Summary::clear()
{
    // The interval summary is emptied too, but stays chained.
    update([](Counts& c) { c = Counts {}; });
}

void Summary::add(const Summary& other)
{
    // A copy taken under the other's lock: never two summary locks of unrelated summaries at once.
    const Counts o = other.snapshot();
    update([&o](Counts& c) { addCounts(c, o); });
}

void Summary::addCounts(Counts& c, const Counts& o)
{
    c.succeeded += o.succeeded;
    c.failed += o.failed;
    c.assertions += o.assertions;
    c.warnings += o.warnings;
    c.timeouts += o.timeouts;
    c.reviews += o.reviews;
    if (o.maxResponseTime > c.maxResponseTime)
        c.maxResponseTime = o.maxResponseTime;
    // Needs c.played as it was before the addition, so played is added last. One play averaging
    // 100 plus three averaging 200 gives (3 * 200 + 1 * 100) / 4 = 175. The test also keeps two
    // empty sides from dividing by zero.
    if (o.played > 0)
        c.averageResponseTime
            = (o.played * o.averageResponseTime + c.played * c.averageResponseTime) / (o.played + c.played);
    c.played += o.played;
}

int Summary::Counts::*Summary::counterOf(std::wstring_view name)
{
    static constexpr std::pair<std::wstring_view, int Counts::*> COUNTERS[] = {
        { L"played", &Counts::played },
        { L"succeeded", &Counts::succeeded },
        { L"failed", &Counts::failed },
        { L"assertions", &Counts::assertions },
        { L"warnings", &Counts::warnings },
        { L"timeouts", &Counts::timeouts },
        { L"reviews", &Counts::reviews },
    };
    for (const auto& [counterName, counter] : COUNTERS)
        if (counterName == name)
            return counter;
    // Null also for the two response times, which are doubles and cannot be reached through a
    // pointer to an int member; the callers test for those names themselves.
    return nullptr;
}

long Summary::getAttribute(std::wstring_view name) const
{
    // Read under the lock (the values may be changing on a worker thread).
    const Counts c = snapshot();
    if (const auto counter = counterOf(name))
        return c.*counter;
    if (name == AVERAGE_RESPONSE_TIME)
        return static_cast<long>(c.averageResponseTime);
    if (name == MAX_RESPONSE_TIME)
        return static_cast<long>(c.maxResponseTime);
    return 0;
}

void Summary::setAttribute(std::wstring_view name, int value)
{
    // Written directly rather than through update, so the interval summary does not see the value.
    // Setting played leaves the average alone, but changes its weight in the next play.
    std::lock_guard guard(m_lock);
    if (const auto counter = counterOf(name))
        m_counts.*counter = value;
    else if (name == AVERAGE_RESPONSE_TIME)
        m_counts.averageResponseTime = value;
    else if (name == MAX_RESPONSE_TIME)
        m_counts.maxResponseTime = value;
}

// Each getter takes its own snapshot, so two calls in a row may show different moments. Figures
// that must agree have to come from one snapshot, as in toXml.
int Summary::getPlayed() const { return snapshot().played; }
int Summary::getSucceeded() const { return snapshot().succeeded; }
int Summary::getFailed() const { return snapshot().failed; }
int Summary::getAssertions() const { return snapshot().assertions; }
int Summary::getWarnings() const { return snapshot().warnings; }
int Summary::getTimeouts() const { return snapshot().timeouts; }
int Summary::getReviews() const { return snapshot().reviews; }
double Summary::getAverageResponseTime() const { return snapshot().averageResponseTime; }
double Summary::getMaxResponseTime() const { return snapshot().maxResponseTime; }

void Summary::interval()
{
    // Allocated before the lock is taken, to keep the time under the spin lock short.
    auto fresh = std::make_shared<Summary>();
    std::lock_guard guard(m_lock);
    m_intervalSummary = std::move(fresh);
}

std::shared_ptr<Summary> Summary::getIntervalSummary() const
{
    std::lock_guard guard(m_lock);
    // The pointer is copied under the lock because interval may be replacing it on another thread.
    return m_intervalSummary;
}

std::wstring Summary::toXml() const
{
    const Counts c = snapshot();
    return format(SUMMARY_XML, c.played, c.succeeded, c.failed, c.assertions, static_cast<long>(c.averageResponseTime),
        static_cast<long>(c.maxResponseTime), c.warnings, c.timeouts, c.reviews);
}

void Summary::Serialize(CXArchive& archive)
{
    if (archive.isStoring()) {
        const Counts c = snapshot();
        const std::uint32_t schema = writtenSchema(s_runtimeClass);
        // The reading branch takes the fields in this same order, so the two must be changed
        // together.
        archive.out(L"played", std::int32_t { c.played }).out(L"succeeded", std::int32_t { c.succeeded });
        archive.out(L"failed", std::int32_t { c.failed }).out(L"warnings", std::int32_t { c.warnings });
        archive.out(L"assertions", std::int32_t { c.assertions });
        archive.out(L"maxResponseTime", c.maxResponseTime).out(L"averageResponseTime", c.averageResponseTime);
        if (schema > 1)
            archive.out(L"timeouts", std::int32_t { c.timeouts });
        if (schema > 2)
            archive.out(L"reviews", std::int32_t { c.reviews });
        return;
    }
    const std::uint32_t schema = archive.getObjectSchema();
    // Read into a local first: fields an older schema lacks stay 0, and other threads see the
    // loaded counts appear all at once.
    Counts c;
    archive.in(L"played", c.played).in(L"succeeded", c.succeeded).in(L"failed", c.failed);
    archive.in(L"warnings", c.warnings).in(L"assertions", c.assertions);
    archive.in(L"maxResponseTime", c.maxResponseTime).in(L"averageResponseTime", c.averageResponseTime);
    // 1000 and above: no schema known (read inline outside an object); nothing more is read.
    if (schema < NO_SCHEMA_KNOWN) {
        if (schema > 1)
            archive.in(L"timeouts", c.timeouts);
        if (schema > 2)
            archive.in(L"reviews", c.reviews);
    }
    std::lock_guard guard(m_lock);
    m_counts = c;
}

Summarizable::Summarizable(ScriptItem* item)
    : m_item(item)
{
    if (m_item)
        m_item->m_summarizable = this;
}

Summarizable::~Summarizable()
{
    // The item's own part outlives this mixin (it is the first base): it must not keep us.
    if (m_item && m_item->m_summarizable == this)
        m_item->m_summarizable = nullptr;
}

void Summarizable::notifyModified(long /*id*/)
{
    // Cleared before the recount, so that a markModified arriving during it sets the flag again
    // and leads to another recount instead of being lost.
    m_recountDue.store(false, std::memory_order_release);
    recountChildren();
}

// Off the owner thread the flag is left set, so the owner's next use still recounts. Without an
// item or a document there is no thread to check and the recount runs on the caller's.
void Summarizable::recountDue() const
{
    // Only the tree's own thread walks the children; it alone changes them.
    if (const ScriptDocument* document = m_item ? m_item->getDocument() : nullptr;
        document && !document->getOwnerThread().isCurrent())
        return;
    // Cleared first: the recount reads summaries, this one among them through an override.
    if (m_recountDue.exchange(false, std::memory_order_acq_rel))
        const_cast<Summarizable*>(this)->recountChildren(); // the summary is the item's, never const
}

void Summarizable::recountChildren()
{
    // The sum is made aside and set in one change, as a clear and an add of each child would
    // leave it (the interval summary too): one lock of this summary instead of one per child, and
    // no reader sees it half summed.
    Summary::Counts sum;
    // Asking a child for its summary may first run that child's own due recount, so nested
    // containers are brought up to date from below. Without an item the sum stays zero.
    if (m_item)
        for (const auto& child : m_item->getSubItems())
            if (const Summarizable* summarizable = std::as_const(*child).getSummarizable())
                Summary::addCounts(sum, summarizable->getSummary().snapshot());
    // Assigned, not added, so repeating a recount is harmless: children with 2 and 3 plays give 5
    // each time. Counts made directly on this summary are replaced by the sum.
    m_summary.update([&sum](Summary::Counts& c) { c = sum; });
}

bool Summarizable::isSummaryLoadable(int /*schema*/) const { return true; }

} // namespace ostrel
