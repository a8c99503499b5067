#include "core/browser/FrameStack.h"
#include "core/browser/FrameFinder.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXMLArchive.h"
#include "tests/support/ArchiveRoundTrip.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

FrameId id(const char* value) { return FrameId { value }; }

// A page of two framesets with two frames each (frames "a1", "a2" in "left", "b1", "b2" in
// "right"), plus an unnamed inline frame after them.
FrameTree twoFramesets()
{
    return {
        { id("top"), {}, L"", L"http://h/" },
        { id("left"), id("top"), L"left", L"http://h/left" },
        { id("a1"), id("left"), L"a1", L"http://h/a1" },
        { id("a2"), id("left"), L"a2", L"http://h/a2" },
        { id("right"), id("top"), L"right", L"http://h/right" },
        { id("b1"), id("right"), L"b1", L"http://h/b1" },
        { id("b2"), id("right"), L"Main", L"http://h/b2" },
        { id("inline"), id("top"), L"", L"http://h/inline" },
    };
}

std::vector<int> indexes(const FrameStack& stack)
{
    std::vector<int> result;
    for (const auto& element : stack.getElements())
        result.push_back(element->getIndex());
    return result;
}

} // namespace

TEST(FrameStack, PathOfPositionsResolvesToTheSameFrame)
{
    const FrameTree frames = twoFramesets();
    struct Case {
        const char* frame;
        std::vector<int> path;
    };
    const Case cases[] = {
        { "b2", { 1, 1 } }, { "a1", { 0, 0 } }, { "right", { 1 } }, { "inline", { 2 } },
        { "top", {} }, // the top document itself
        { "nowhere", {} }, // not below the top document
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const FrameStack stack(frames, id("top"), id(c.frame));
        EXPECT_EQ(indexes(stack), c.path);
        if (!c.path.empty()) {
            EXPECT_EQ(stack.resolve(frames, id("top")), id(c.frame));
        }
    }
    EXPECT_EQ(FrameStack().resolve(frames, id("top")), id("top"));

    // After a reload the frames have new ids; positions find them again.
    FrameTree reloaded = frames;
    for (FrameInfo& frame : reloaded) {
        frame.id.value += "'";
        if (!frame.parent.isNull())
            frame.parent.value += "'";
    }
    EXPECT_EQ(FrameStack(frames, id("top"), id("b2")).resolve(reloaded, id("top'")), id("b2'"));

    // A page with fewer frames than the path: none.
    const FrameTree small = { { id("top"), {}, L"", L"" }, { id("only"), id("top"), L"", L"" } };
    EXPECT_FALSE(FrameStack(frames, id("top"), id("b2")).resolve(small, id("top")).has_value());
}

TEST(FrameStack, ArchivesSizeThenIndexIdAndNamePerElement)
{
    const FrameTree frames = twoFramesets();
    FrameStack stack(frames, id("top"), id("b2"));
    FrameStack empty;
    const RuntimeClass* runtimeClass = ClassRegistry::find("FrameStack");
    ASSERT_NE(runtimeClass, nullptr);
    EXPECT_EQ(runtimeClass->currentSchema(), 1u);
    EXPECT_TRUE(runtimeClass->isVersionable());

    for (const bool xml : { false, true }) {
        SCOPED_TRACE(xml ? "xml" : "binary");
        const auto back = xml ? test::roundTripObject<CXMLArchive>(stack) : test::roundTripObject<CXArchive>(stack);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(indexes(*back), (std::vector<int> { 1, 1 }));
        EXPECT_EQ(back->resolve(frames, id("top")), id("b2"));

        std::string stored;
        const auto emptyBack = xml ? test::roundTripObject<CXMLArchive>(empty, &stored)
                                   : test::roundTripObject<CXArchive>(empty, &stored);
        ASSERT_NE(emptyBack, nullptr);
        EXPECT_TRUE(emptyBack->getElements().empty());
        if (xml) {
            // The XML form leaves integers that are 0 out; the group is there, empty.
            EXPECT_NE(stored.find("frameStack"), std::string::npos);
        } else {
            EXPECT_NE(stored.find(std::string("\x00\x00\x00\x00", 4)), std::string::npos);
        }
    }

    // The exact binary layout: size as 4 bytes, then per element index (4), id and name (counted text).
    std::string bytes;
    test::roundTripObject<CXArchive>(stack, &bytes);
    const std::string sizeField("\x02\x00\x00\x00", 4);
    const std::string firstElement("\x01\x00\x00\x00", 4);
    EXPECT_NE(bytes.find(sizeField + firstElement), std::string::npos);
}

TEST(FrameFinder, FindsChildFramesByExactNameOrByPosition)
{
    const FrameTree frames = twoFramesets();
    struct Case {
        const char* label;
        std::wstring name;
        int index;
        bool recurse;
        const char* parent;
        std::optional<FrameId> found;
    };
    const Case cases[] = {
        { "name among children", L"right", -1, false, "top", id("right") },
        { "name differs in case", L"RIGHT", -1, false, "top", std::nullopt },
        { "grandchild name without recursion", L"Main", -1, false, "top", std::nullopt },
        { "grandchild name with recursion", L"Main", -1, true, "top", id("b2") },
        { "position", L"", 1, false, "top", id("right") },
        { "position past the end", L"", 3, false, "top", std::nullopt },
        { "position depth first", L"", 3, true, "top", id("right") },
        { "position depth first deep", L"", 5, true, "top", id("b2") },
        { "below a frameset", L"a2", -1, false, "left", id("a2") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FrameFinder finder(c.name);
        finder.m_index = c.index;
        finder.m_recurse = c.recurse;
        EXPECT_EQ(finder.search(frames, id(c.parent)), c.found);
        EXPECT_EQ(finder.search(frames, id(c.parent)), c.found); // searching again gives the same
    }

    std::vector<std::wstring> visited;
    visitFrames(frames, id("top"), [&](const FrameInfo& frame) {
        visited.push_back(frame.name);
        return frame.name == L"right";
    });
    EXPECT_EQ(visited, (std::vector<std::wstring> { L"left", L"right" }));
    EXPECT_EQ(findFrameName(frames, id("b2")), L"Main");
    EXPECT_EQ(findFrameName(frames, id("top")), L"");
    EXPECT_EQ(findFrameName(frames, id("gone")), L"");
}
