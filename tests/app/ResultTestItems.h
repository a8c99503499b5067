#pragma once
// Items and a worker for the results protocol tests: a result record with a label of its own
// payload (so the expected bytes do not depend on the base item payload), a played item with a
// summary, and a worker that only records stop requests.

#include "app/loadtest/LoadTestWorker.h"
#include "core/archive/CXArchive.h"
#include "core/model/ScriptItem.h"
#include "core/model/Summary.h"

#include <string>

namespace ostrel::test {

class ResultTestItem : public ScriptItem {
    OSTREL_DECLARE_SERIAL(ResultTestItem)
public:
    ResultTestItem() = default;
    ResultTestItem(ScriptDocument* document, std::wstring label)
        : ScriptItem(document)
        , m_label(std::move(label))
    {
    }
    [[nodiscard]] const std::wstring& getLabel() const { return m_label; }
    void Serialize(CXArchive& archive) override
    {
        if (archive.isStoring())
            archive.out(L"label", m_label);
        else
            archive.in(L"label", m_label);
    }

private:
    std::wstring m_label;
};

class PlayedTestItem : public ScriptItem, public Summarizable {
    OSTREL_DECLARE_SERIAL(PlayedTestItem)
public:
    PlayedTestItem()
        : Summarizable(this)
    {
    }
    explicit PlayedTestItem(ScriptDocument* document)
        : ScriptItem(document)
        , Summarizable(this)
    {
    }
};

// A record that carries a summary of its own, written as an object inside its payload.
class SummarizedRecord : public ScriptItem, public Summarizable {
    OSTREL_DECLARE_SERIAL(SummarizedRecord)
public:
    SummarizedRecord()
        : Summarizable(this)
    {
    }
    explicit SummarizedRecord(ScriptDocument* document)
        : ScriptItem(document)
        , Summarizable(this)
    {
    }
    void Serialize(CXArchive& archive) override
    {
        if (archive.isStoring()) {
            archive.out(&getSummary());
            return;
        }
        std::unique_ptr<Summary> summary;
        archive.in(summary);
        m_loaded = summary != nullptr;
    }
    [[nodiscard]] bool summaryLoaded() const { return m_loaded; }

private:
    bool m_loaded = false;
};

class ReportingWorker : public LoadTestWorker {
public:
    void stop() override { setState(STOPPING); }
    [[nodiscard]] bool isStopped() const override { return getState() == STOPPED; }
    [[nodiscard]] bool stopFlagSet() const override { return getState() == STOPPING; }
    using LoadTestWorker::setState;
    using LoadTestWorker::signalResult;
};

// Bytes written as hex pairs ("FF FF 02 00"), and text as its bytes.
std::string hexBytes(std::string_view hex);

} // namespace ostrel::test
