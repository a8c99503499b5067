/*
 * Pins the wire format of load-test messages byte by byte and checks that the readers rebuild
 * them. A worker's result goes out through writeResult and comes back through readRequest; the
 * answer takes writeReply and readReply. Classes and objects share one running number in a stream,
 * so the expected bytes depend on the order in which items are added and on the ids the test
 * document gives out. Malformed input must end in an ArchiveException with a given cause.
 */
#include "ResultTestItems.h"

#include "app/loadtest/ResultsProtocol.h"
#include "app/loadtest/ThreadCommand.h"
#include "app/loadtest/ThreadResult.h"
#include "app/loadtest/ThreadResultItem.h"
#include "core/archive/ArchiveException.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/model/Summary.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

// Returns the message as a string so it can be compared with hexBytes() joined to readable class
// names. The range constructor keeps zero bytes, at which a C string would end.
std::string written(ThreadResult& result)
{
    CByteArrayStream stream;
    writeResult(stream, result);
    const auto& bytes = stream.GetBytes();
    return { bytes.begin(), bytes.end() };
}

// A stream built from bytes is read from its start, so no seek is needed, unlike in the reply
// test. The caller owns the message and casts it to the class it expects.
std::unique_ptr<Persistent> read(const std::string& bytes)
{
    CByteArrayStream stream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    return readRequest(stream);
}

// Class tag with schema 2 and name length 0C (12), the name, then five fields in little-endian
// order. That makes 6 + 12 + 4 + 2 + 4 + 4 + 4 = 36 bytes, with the state at offset 28, which the
// truncation case relies on.
const std::string STOPPED_FROM_1234 = hexBytes("FF FF 02 00 0C 00") + "ThreadResult"
    + hexBytes("00 00 00 00 " // item 0
               "00 00 " // no summary
               "34 12 00 00 " // pid
               "03 00 00 00 " // STOPPED
               "00 00 00 00"); // no entries

OSTREL_TEST_LABEL(ResultsProtocol, threads);

TEST(ResultsProtocol, StateMessageHasTheDocumentedBytes)
{
    ThreadResult result(LoadTestWorker::STOPPED);
    result.setProcessId(0x1234);
    const std::string bytes = written(result);
    EXPECT_EQ(bytes.size(), 36u);
    EXPECT_EQ(bytes, STOPPED_FROM_1234);

    const auto back = read(bytes);
    const auto* message = dynamic_cast<ThreadResult*>(back.get());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getItemId(), 0);
    EXPECT_EQ(message->getSummary(), nullptr);
    EXPECT_EQ(message->getProcessId(), 0x1234u);
    EXPECT_EQ(message->getState(), LoadTestWorker::STOPPED);
    EXPECT_TRUE(message->getEntries().empty());
}

// Two records of one class under one step: the second entry and its item refer back to the
// classes of the first (class tags 03 80 and 05 80), and object numbers keep counting.
TEST(ResultsProtocol, EntriesReferBackToClassesAlreadySent)
{
    TestDocument doc;
    ScriptItem* step = doc.root().addItem(std::make_unique<ScriptItem>(&doc));
    const long a = step->addItem(std::make_unique<ResultTestItem>(&doc, L"a"))->getId();
    const long b = step->addItem(std::make_unique<ResultTestItem>(&doc, L"b"))->getId();
    ThreadResult result(LoadTestWorker::RUNNING);
    result.setProcessId(0x1234);
    result.addEntry(std::make_shared<ThreadResultItem>(doc, a));
    result.addEntry(std::make_shared<ThreadResultItem>(doc, b));
    // The expected bytes spell the target id out as 02 00 00 00. The entries are built from the
    // record ids a and b, yet carry the id of the step that holds the records.
    ASSERT_EQ(step->getId(), 2);

    // The second entry is far shorter than the first: 03 80 replaces the 22 bytes (6 + 16) that
    // introduced ThreadResultItem, and 05 80 does the same for ResultTestItem. The two labels
    // differ in 61 00 against 62 00.
    const std::string expected = hexBytes("FF FF 02 00 0C 00") + "ThreadResult" // class 1, object 2
        + hexBytes("00 00 00 00 00 00 34 12 00 00 01 00 00 00 02 00 00 00") + hexBytes("FF FF 01 00 10 00")
        + "ThreadResultItem" + hexBytes("02 00 00 00") // class 3, object 4
        + hexBytes("FF FF 01 00 0E 00") + "ResultTestItem" + hexBytes("FF FE FF 01 61 00") // class 5, object 6
        + hexBytes("03 80 02 00 00 00") // object 7
        + hexBytes("05 80 FF FE FF 01 62 00"); // object 8
    const std::string bytes = written(result);
    EXPECT_EQ(bytes, expected);

    const auto back = read(bytes);
    auto* message = dynamic_cast<ThreadResult*>(back.get());
    ASSERT_NE(message, nullptr);
    ASSERT_EQ(message->getEntries().size(), 2u);
    const std::wstring labels[] = { L"a", L"b" };
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& entry = *message->getEntries()[i];
        EXPECT_EQ(entry.getTargetId(), 2);
        // takeItem() changes the entry, while the message hands its entries out as const, hence
        // the cast. The taken item is held here so that record stays valid through the checks.
        const auto item = const_cast<ThreadResultItem&>(entry).takeItem();
        const auto* record = dynamic_cast<ResultTestItem*>(item.get());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->getLabel(), labels[i]);
    }
}

// With summaries, classes and objects share one count across nesting: the result's summary is
// class 3 and object 4, the second entry refers to class 5 (05 80) and a summary inside an item
// to class 3 (03 80). The summary's own payload is whatever Summary writes.
TEST(ResultsProtocol, SummariesTakeTheirPlaceInTheNumbering)
{
    TestDocument doc;
    ScriptItem* step = doc.root().addItem(std::make_unique<ScriptItem>(&doc));
    auto* played = static_cast<PlayedTestItem*>(step->addItem(std::make_unique<PlayedTestItem>(&doc)));
    const long a = played->addItem(std::make_unique<SummarizedRecord>(&doc))->getId();
    const long b = played->addItem(std::make_unique<SummarizedRecord>(&doc))->getId();
    // Built from the played item, the result carries that item's id, 03 00 00 00 below, and a
    // summary; without an item it had id 0 and no summary.
    ThreadResult result(LoadTestWorker::RUNNING, *played);
    result.setProcessId(0x1234);
    result.addEntry(std::make_shared<ThreadResultItem>(doc, a));
    result.addEntry(std::make_shared<ThreadResultItem>(doc, b));

    std::string summary; // a fresh summary's payload
    {
        // The payload comes from a separate archive, with no class tag before it, so the test need
        // not know Summary's layout. The archive is closed before the bytes are taken.
        CByteArrayStream stream;
        CXArchive archive(stream, ArchiveMode::Store);
        Summary fresh;
        archive.out(L"summary", fresh);
        archive.close();
        summary.assign(stream.GetBytes().begin(), stream.GetBytes().end());
    }
    // The same payload is expected three times because all three summaries are as fresh as the one
    // written above. The second entry needs no class names at all: entry tag, target 3, record tag
    // 07 80 and summary tag 03 80 come straight before its payload.
    const std::string expected = hexBytes("FF FF 02 00 0C 00") + "ThreadResult" + hexBytes("03 00 00 00") // #1 #2
        + hexBytes("FF FF 03 00 07 00") + "Summary" + summary // #3 #4
        + hexBytes("34 12 00 00 01 00 00 00 02 00 00 00") //
        + hexBytes("FF FF 01 00 10 00") + "ThreadResultItem" + hexBytes("03 00 00 00") // #5 #6
        + hexBytes("FF FF 01 00 10 00") + "SummarizedRecord" + hexBytes("03 80") + summary // #7 #8, #9
        + hexBytes("05 80 03 00 00 00 07 80 03 80") + summary; // #10, #11, #12
    const std::string bytes = written(result);
    EXPECT_EQ(bytes, expected);

    const auto back = read(bytes);
    auto* message = dynamic_cast<ThreadResult*>(back.get());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getItemId(), played->getId());
    EXPECT_NE(message->getSummary(), nullptr);
    ASSERT_EQ(message->getEntries().size(), 2u);
    for (const auto& entry : message->getEntries()) {
        const auto* record = dynamic_cast<SummarizedRecord*>(entry->getItem());
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->summaryLoaded());
    }
}

TEST(ResultsProtocol, EntryForAnUnknownIdTravelsAsNullItem)
{
    TestDocument doc;
    // The document has no item 999, so the constructor falls back to target 0 and a null item
    // instead of throwing.
    ThreadResultItem entry(doc, 999);
    EXPECT_EQ(entry.getTargetId(), 0);
    EXPECT_EQ(entry.getItem(), nullptr);
}

TEST(ResultsProtocol, OldSchemaHasNoEntryCount)
{
    // Schema 1 ends after the state, 32 bytes in all. A reader that asked for a count regardless
    // of the schema would run past the end and throw endOfFile.
    const std::string bytes
        = hexBytes("FF FF 01 00 0C 00") + "ThreadResult" + hexBytes("07 00 00 00 00 00 34 12 00 00 01 00 00 00");
    const auto back = read(bytes);
    const auto* message = dynamic_cast<ThreadResult*>(back.get());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getItemId(), 7);
    EXPECT_EQ(message->getState(), LoadTestWorker::RUNNING);
    EXPECT_TRUE(message->getEntries().empty());
}

TEST(ResultsProtocol, HostileRequestsFailAsArchiveErrors)
{
    // A running result without its entry count, so that each case can append its own. Class 1 and
    // object 2 are taken by then, which makes the next new class number 3.
    const std::string head
        = hexBytes("FF FF 02 00 0C 00") + "ThreadResult" + hexBytes("00 00 00 00 00 00 34 12 00 00 01 00 00 00");
    struct Case {
        const char* what;
        std::string bytes;
        ArchiveException::Cause cause;
    };
    // The cause tells which check fired. Cutting at 30 bytes stops inside the state at offset 28.
    // A count of FF FF FF 7F is 2147483647 with four bytes behind it, so the data runs out, while
    // FF FF FF FF is -1 and is refused as a count. A name length of 65535 fails as badClass, not
    // as endOfFile, although just 100 characters follow.
    const Case cases[] = {
        { "empty", "", ArchiveException::endOfFile },
        { "truncated", STOPPED_FROM_1234.substr(0, 30), ArchiveException::endOfFile },
        { "unknown class", hexBytes("FF FF 01 00 05 00") + "Bogus", ArchiveException::badClass },
        // Registered, but no result may create it: a template binding would open a file.
        { "class not allowed", hexBytes("FF FF 01 00 0F 00") + "TemplateBinding", ArchiveException::badClass },
        { "plain script item", hexBytes("FF FF 01 00 0A 00") + "ScriptItem", ArchiveException::badClass },
        { "not allowed inside an entry",
            head + hexBytes("01 00 00 00 FF FF 01 00 10 00") + "ThreadResultItem"
                + hexBytes("02 00 00 00 FF FF 01 00 0A 00") + "ScriptItem",
            ArchiveException::badClass },
        { "entry item not a script item",
            head + hexBytes("01 00 00 00 FF FF 01 00 10 00") + "ThreadResultItem"
                + hexBytes("02 00 00 00 03 80 05 00 00 00 00 00"), // an entry where the item should be
            ArchiveException::badClass },
        { "big index beyond the table", head + hexBytes("01 00 00 00 FF 7F 09 00 00 80"), ArchiveException::badIndex },
        { "huge entry count", head + hexBytes("FF FF FF 7F 00 00 00 00"), ArchiveException::endOfFile },
        { "negative entry count", head + hexBytes("FF FF FF FF"), ArchiveException::badSchema },
        { "huge class name", hexBytes("FF FF 01 00 FF FF") + std::string(100, 'x'), ArchiveException::badClass },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Another kind of exception, such as std::bad_alloc from believing a count, is not caught
        // here and fails the test.
        try {
            (void)read(c.bytes);
            ADD_FAILURE() << "read without error";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.getCause(), c.cause) << e.what();
        }
    }
}

TEST(ResultsProtocol, ReplyIsNullOrStopCommandOnly)
{
    {
        CByteArrayStream stream;
        writeReply(stream, nullptr);
        EXPECT_EQ(stream.GetBytes(), (std::vector<std::uint8_t> { 0, 0 }));
        stream.seek(0, SeekOrigin::Begin);
        EXPECT_EQ(readReply(stream), nullptr);
    }
    {
        CByteArrayStream stream;
        // The command has no fields: the message is the 6-byte class tag and the 17 (11 hex)
        // characters of the name. Executing it moves a running worker to STOPPING, not straight to
        // STOPPED.
        StopThreadCommand stop;
        writeReply(stream, &stop);
        const std::string expected = hexBytes("FF FF 01 00 11 00") + "StopThreadCommand";
        EXPECT_EQ(std::string(stream.GetBytes().begin(), stream.GetBytes().end()), expected);
        stream.seek(0, SeekOrigin::Begin);
        const auto reply = readReply(stream);
        ASSERT_NE(dynamic_cast<StopThreadCommand*>(reply.get()), nullptr);
        ReportingWorker worker;
        worker.setState(LoadTestWorker::RUNNING);
        reply->execute(worker);
        EXPECT_EQ(worker.getState(), LoadTestWorker::STOPPING);
    }
    {
        // A worker obeys nothing but a stop: a result sent back is refused before it is made.
        ThreadResult result(LoadTestWorker::RUNNING);
        CByteArrayStream stream;
        writeResult(stream, result);
        stream.seek(0, SeekOrigin::Begin);
        try {
            (void)readReply(stream);
            ADD_FAILURE() << "reply accepted";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.getCause(), ArchiveException::badClass);
        }
    }
}

} // namespace
} // namespace ostrel::test
