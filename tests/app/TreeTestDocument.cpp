/*
 * Runs undo records against the test document and turns a script into bytes or XML text, so that a
 * test can compare its state before and after an edit. Undoing yields inverse records, which
 * replay() can run in turn; both refresh the tree after a record, so the nodes follow the items.
 * The table check asks a fresh handler for each item, not the tree.
 */
#include "tests/app/TreeTestDocument.h"

#include <gtest/gtest.h>

#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/model/Undo.h"

namespace ostrel::test {

std::vector<std::shared_ptr<Undo>> TreeTestDocument::undo()
{
    std::vector<std::shared_ptr<Undo>> inverses;
    auto& stack = getUndoStack();
    while (!stack.empty()) {
        const std::shared_ptr<Undo> record = stack.back();
        // The record leaves the stack before it runs; the shared pointer keeps it alive for the
        // isChained() test below.
        stack.pop_back();
        if (auto inverse = record->undo(*this))
            inverses.push_back(std::move(inverse));
        refresh();
        // A chained record takes the one beneath it along; the first unchained one ends the
        // command.
        if (!record->isChained())
            break;
    }
    return inverses;
}

std::shared_ptr<Undo> TreeTestDocument::replay(const std::shared_ptr<Undo>& record)
{
    auto inverse = record->undo(*this);
    refresh();
    return inverse;
}

std::vector<std::uint8_t> archiveOf(ScriptItem& root)
{
    CByteArrayStream stream;
    {
        CXArchive archive(stream, ArchiveMode::Store);
        archive.out(&root);
        archive.close();
    }
    return stream.GetBytes();
}

} // namespace ostrel::test

#include "core/archive/CXMLArchive.h"
namespace ostrel::test {
std::string xmlOf(ScriptItem& root)
{
    CByteArrayStream stream;
    {
        CXMLArchive archive(stream, ArchiveMode::Store);
        archive.out(&root);
        archive.tail();
        archive.close();
    }
    return std::string(stream.GetBytes().begin(), stream.GetBytes().end());
}
void TreeTestDocument::expectNodes(const std::vector<NodeCase>& cases)
{
    for (const NodeCase& test : cases) {
        SCOPED_TRACE(test.name);
        test.set();
        const auto handler = factory->createHandler(test.item);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->getLabel(), test.label);
        EXPECT_EQ(handler->getImageIndex(), test.image);
    }
}

} // namespace ostrel::test
