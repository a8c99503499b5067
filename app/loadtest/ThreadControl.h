#pragma once
// What the Thread Control window decides, without widgets: an ad-hoc load test of the whole
// script on the document's own thread controller (a number of workers, each `stagger` seconds after
// the one before, until stopped), which side of the window is enabled, and the table of response
// counts, error counts and average response times per URL that the window refreshes every five
// seconds. The window moves the typed texts in and applies the table edits refreshStatistics
// returns; the workers keep running after it closes.
//
// Threads: the window's (GUI) thread. The statistics are filled by the workers on theirs and are
// read here without waiting for them (Statistics::getAllFigures).

#include <array>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel {

class ScriptDocument;
class ThreadController;

class ThreadControl {
public:
    static constexpr std::wstring_view INVALID_THREAD_COUNT = L"Please enter a valid number!";
    // The stagger field's own messages: not a number, and out of its range.
    static constexpr std::wstring_view INVALID_STAGGER = L"Please enter a positive integer.";
    static constexpr std::wstring_view STAGGER_OUT_OF_RANGE = L"Please enter an integer between 0 and 1000.";
    static constexpr unsigned MAX_STAGGER_SECONDS = 1000;
    // The spin control beside the thread count.
    static constexpr int MAX_SPIN_THREADS = 100;
    static constexpr int REFRESH_INTERVAL_MS = 5000;
    // The engine of the workers started here.
    static constexpr std::wstring_view ENGINE = L"Raw";

    struct Column {
        std::wstring_view title;
        int width; // pixels
    };
    enum ColumnIndex { URL = 0, RESPONSES = 1, ERRORS = 2, AVG_TIME = 3 };
    static constexpr std::array<Column, 4> COLUMNS { { { L"Url", 150 }, { L"Responses", 80 }, { L"Errors", 40 },
        { L"Avg Time", 60 } } };
    // The statistics read for the table.

    using Row = std::array<std::wstring, COLUMNS.size()>;
    // One change to the table, in the order the window applies them: a new row inserted at the
    // top (row 0) with the name in its first cell, or one cell set.
    struct TableEdit {
        enum Kind { INSERT_ROW, SET_CELL } kind;
        std::size_t row;
        std::size_t column;
        std::wstring text;
        bool operator==(const TableEdit&) const = default;
    };

    // The document whose script is played (not owned; it outlives this object).
    explicit ThreadControl(ScriptDocument* document);

    ~ThreadControl();
    ThreadControl(const ThreadControl&) = delete;
    ThreadControl& operator=(const ThreadControl&) = delete;

    // The document's controller (one of this window's own for a document without load tests).
    [[nodiscard]] ThreadController& getController() const { return *m_controller; }

    // The window opens: the thread count becomes "1" when none was typed; the start side is
    // enabled exactly when the controller has no workers.
    void open();
    // Start: validates the stagger (0 to 1000 seconds) and the thread count (a decimal number),
    // showing the message of the first that fails and starting nothing; else starts that many
    // workers, worker k after k x stagger seconds. The stop side is enabled when any worker was
    // made. Returns whether the texts were valid.
    bool start(const std::wstring& threadsText, const std::wstring& staggerText, bool clearCookies);
    // Asks every worker to stop (without waiting for them) and enables the start side.
    void stop();
    // Empties the statistics and refreshes; rows stay until new samples change them.
    std::vector<TableEdit> clear();
    // Brings the table up to date: a row per statistics name, new ones at the top, each cell set
    // only when its text changed. Returns the edits made, for the window to apply.
    std::vector<TableEdit> refreshStatistics();

    // The start side (thread count, spin, Start, clear cookies, stagger) versus Stop.
    [[nodiscard]] bool isStartSideEnabled() const { return m_startSide; }
    [[nodiscard]] bool isStopEnabled() const { return !m_startSide; }
    [[nodiscard]] const std::vector<Row>& getRows() const { return m_rows; }
    // The values last typed, kept between showings.
    [[nodiscard]] const std::wstring& getThreadsText() const { return m_threadsText; }
    [[nodiscard]] unsigned getStagger() const { return m_stagger; }
    [[nodiscard]] bool getClearCookies() const { return m_clearCookies; }

private:
    void enableControls(bool startSide) { m_startSide = startSide; }

    ScriptDocument* m_document;
    std::unique_ptr<ThreadController> m_ownController;
    ThreadController* m_controller;
    std::wstring m_threadsText;
    unsigned m_stagger = 0;
    bool m_clearCookies = false;
    bool m_startSide = true;
    std::vector<Row> m_rows; // newest first, as shown
    // Each name's place in the order its row was made (0 the oldest): its row is counted from
    // the bottom, so a new row at the top moves none of them.
    std::unordered_map<std::wstring, std::size_t> m_age;
};

} // namespace ostrel
