/*
 * Runs an ad-hoc load test from typed texts and turns its statistics into table edits. All of it
 * works on one controller, the document context's or an own one: start hands it the checked
 * numbers, stop ends its workers. refreshStatistics compares fresh figures with the cells kept in
 * m_rows and returns just the differences, so the caller must apply each returned list in order or
 * its table and m_rows drift apart.
 */
#include "app/loadtest/ThreadControl.h"

#include "app/loadtest/LoadTestContext.h"
#include "app/loadtest/ThreadController.h"
#include "core/model/MiscUtils.h"
#include "base/NumberScan.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "core/model/Statistics.h"
#include "base/Text.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <optional>

namespace ostrel {

namespace {

// A decimal number as "%d" reads it that fits an int. With `whole` only white space may follow;
// otherwise the rest is ignored.
std::optional<int> readDecimal(std::wstring_view text, bool whole)
{
    // The range is checked on the scanned value before it is narrowed to int. "12abc" gives 12
    // when `whole` is false and nothing when it is true; "12 " gives 12 either way.
    const std::optional<ScannedInteger> scanned = scanInteger(text);
    if (!scanned || scanned->value < INT_MIN || scanned->value > INT_MAX)
        return std::nullopt;
    if (whole)
        for (std::size_t at = scanned->end; at < text.size(); ++at)
            if (!std::iswspace(static_cast<wint_t>(text[at])))
                return std::nullopt;
    return static_cast<int>(scanned->value);
}

} // namespace

ThreadControl::ThreadControl(ScriptDocument* document)
    : m_document(document)
{
    // m_controller points at the chosen controller in both cases, so the other methods need not
    // know who owns it.
    if (LoadTestContext* context = LoadTestContext::find(document)) {
        m_controller = &context->getController();
    } else {
        m_ownController = std::make_unique<ThreadController>(document);
        m_controller = m_ownController.get();
    }
}

// Defined here because destroying m_ownController needs the complete ThreadController, which the
// header only declares.
ThreadControl::~ThreadControl() = default;

void ThreadControl::open()
{
    if (m_threadsText.empty())
        m_threadsText = L"1";
    enableControls(getController().getThreadCount() == 0);
}

bool ThreadControl::start(const std::wstring& threadsText, const std::wstring& staggerText, bool clearCookies)
{
    // The fields are read first, the stagger checked as it is read.
    m_threadsText = threadsText;
    m_clearCookies = clearCookies;
    const std::optional<int> stagger = readDecimal(staggerText, true);
    if (!stagger) {
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(INVALID_STAGGER), MessageStyle::OK | MessageStyle::ICON_WARNING));
        return false;
    }
    // The negative test comes first, so the cast only sees values from zero up.
    if (*stagger < 0 || static_cast<unsigned>(*stagger) > MAX_STAGGER_SECONDS) {
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(STAGGER_OUT_OF_RANGE), MessageStyle::OK | MessageStyle::ICON_WARNING));
        return false;
    }
    m_stagger = static_cast<unsigned>(*stagger);
    // Trailing text is tolerated here, unlike in the stagger. By now the new stagger is stored,
    // and it stays stored even if this count is refused.
    const std::optional<int> count = readDecimal(threadsText, false);
    if (!count) {
        static_cast<void>(MiscUtils::showMessage(std::wstring(INVALID_THREAD_COUNT), MessageStyle::OK));
        return false;
    }
    ThreadController& controller = getController();
    controller.setClearCookies(m_clearCookies);
    ScriptItem* root = m_document ? m_document->getScript() : nullptr;
    controller.createThreads(std::wstring(ENGINE), *count, 1, static_cast<int>(m_stagger), -1, false,
        root ? root->getId() : 0, std::nullopt, true);
    // A count of zero or less passes the check but makes no workers, so the start side then stays
    // enabled.
    if (controller.getThreadCount() > 0)
        enableControls(false);
    return true;
}

void ThreadControl::stop()
{
    getController().stopAll();
    enableControls(true);
}

std::vector<ThreadControl::TableEdit> ThreadControl::clear()
{
    // Rows and ages are kept, so a name that turns up again reuses its row instead of getting a
    // second one.
    getController().getStatistics()->clear();
    return refreshStatistics();
}

std::vector<ThreadControl::TableEdit> ThreadControl::refreshStatistics()
{
    // One snapshot of every name's figures: the workers report all the while, and reading name
    // by name would queue behind them on the statistics' map lock once per name.
    std::vector<std::pair<std::wstring, Statistics::Figures>> figures
        = getController().getStatistics()->getAllFigures();
    std::vector<TableEdit> edits;
    for (auto& [name, read] : figures) {
        // The blank first text keeps the indexes equal to the column numbers. Averages are
        // compared as rounded text, so a move from 42.1 to 42.4 makes no edit.
        std::array<std::wstring, COLUMNS.size()> fresh { std::wstring(), format(L"%d", read.responses),
            format(L"%d", read.errors), format(L"%5.0f", read.averageTime) };
        // The age is the row count before the insertion below, and a known name keeps the age it
        // has.
        auto [age, added] = m_age.try_emplace(name, m_rows.size());
        if (added) {
            m_rows.insert(m_rows.begin(), Row { name });
            edits.push_back({ TableEdit::INSERT_ROW, 0, URL, name });
        }
        // With three rows, the oldest (age 0) is at 3 - 1 - 0 = 2 and the newest (age 2) at 0.
        const std::size_t row = m_rows.size() - 1 - age->second;
        Row& shown = m_rows[row];
        for (const std::size_t column : { RESPONSES, ERRORS, AVG_TIME }) {
            if (shown[column] == fresh[column])
                continue;
            shown[column] = fresh[column];
            edits.push_back({ TableEdit::SET_CELL, row, column, std::move(fresh[column]) });
        }
    }
    return edits;
}

} // namespace ostrel
