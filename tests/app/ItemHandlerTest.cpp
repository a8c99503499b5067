// The handler protocol over an in-memory tree: node texts, colours, overlays, node creation and
// keeping nodes in step with the script.
#include "app/tree/ItemHandler.h"
#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/tree/StepHandler.h"
#include "core/browser/Response.h"
#include "core/engine/Increment.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/Step.h"
#include "core/engine/SuiteItem.h"
#include "tests/app/TreeTestDocument.h"
#include "tests/support/TestPlayable.h"
#include "tests/support/TestStates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A handler that adds nothing to the base behaviour.
class PlainHandler : public ItemHandler {
public:
    // Passes an empty description, so menu, page, images, Play and keys all keep their defaults.
    PlainHandler(HandlerFactory& factory, ScriptItem& item)
        : ItemHandler(factory, item, {})
    {
    }
    // Writes the base class's label field directly, so a test can pair any label with any item
    // without an item type that would produce it.
    void setLabel(std::wstring label) { m_label = std::move(label); }
};

// The name goes in brackets before the label, and the class name stands in when the label is
// empty. The disabled suffix belongs to the node's text and not to getDisplayText(), which is why
// each case has two expected strings.
TEST(ItemHandler, DisplayTextJoinsNameLabelAndClassName)
{
    struct Case {
        const wchar_t* label;
        const wchar_t* itemName;
        bool disabled;
        const wchar_t* display;
        const wchar_t* node;
    };
    const Case cases[] = {
        { L"", L"", false, L"TestPlayable", L"TestPlayable" },
        { L"L", L"", false, L"L", L"L" },
        { L"L", L"N", false, L"[N] L", L"[N] L" },
        { L"", L"N", false, L"[N] TestPlayable", L"[N] TestPlayable" },
        { L"L", L"N", true, L"[N] L", L"[N] L (Disabled)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << toUtf8(c.display) << (c.disabled ? " disabled" : ""));
        TreeTestDocument document;
        auto& item = document.add<TestPlayable>(*document.script);
        item.setItemName(c.itemName);
        item.setDisabled(c.disabled);
        PlainHandler handler(*document.factory, item);
        // Set before the node is made and refreshed, since the node's text is built from it.
        handler.setLabel(c.label);
        EXPECT_EQ(handler.getDisplayText(), c.display);
        const TreeNode node = handler.insertTreeItem(document.tree, L"", 0, nullptr, TreeCtrl::last());
        handler.refresh(document.tree, false);
        EXPECT_EQ(document.tree.getText(node), c.node);
        // The handler is a local that is destroyed before the document, so its node is taken out
        // of the tree and the factory while the handler still exists.
        static_cast<void>(document.factory->removeTreeItem(document.tree, node));
    }
}

// Checks the order of precedence: a mark beats recording, and recording beats the disabled state.
// The row with all three set is grey because of the mark, as the next row, without it, turns red.
TEST(ItemHandler, TextColourFollowsMarkRecordingAndDisabledState)
{
    struct Case {
        bool marked;
        bool recording;
        bool disabled;
        Colour colour;
    };
    const Case cases[] = {
        { false, false, false, rgb(0, 0, 0) },
        { true, true, true, ItemHandler::GREY },
        { false, true, true, ItemHandler::RECORDING_RED },
        { false, false, true, ItemHandler::GREY },
        { true, false, false, ItemHandler::GREY },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.marked << c.recording << c.disabled);
        TreeTestDocument document;
        auto& item = document.add<TestPlayable>(*document.script);
        item.setDisabled(c.disabled);
        item.setRecordState(c.recording ? Playable::RECORD_IN_PROGRESS : Playable::RECORD_COMPLETE);
        if (c.marked)
            document.host.selected.insert(item.getId());
        // No node is made: the colour is worked out from the item and the host when asked for.
        PlainHandler handler(*document.factory, item);
        EXPECT_EQ(handler.getTextColor(), c.colour);
    }
}

// An external source wins over failures and failures win over warnings. Turning annotations off
// hides failures and warnings but not the external mark, as the fifth and last rows show.
TEST(ItemHandler, OverlayFollowsSummaryAnnotationsAndExternalSource)
{
    struct Case {
        // How many plays fail, assertions fail and warnings are raised on the item before its
        // overlay is worked out.
        int failed, asserted, warned;
        bool annotations;
        bool external;
        int overlay;
    };
    const Case cases[] = {
        { 0, 0, 0, true, false, ItemHandler::OVERLAY_NONE },
        { 1, 0, 1, true, false, ItemHandler::OVERLAY_FAILED },
        { 0, 1, 0, true, false, ItemHandler::OVERLAY_FAILED },
        { 0, 0, 2, true, false, ItemHandler::OVERLAY_WARNINGS },
        { 1, 1, 1, false, false, ItemHandler::OVERLAY_NONE },
        { 1, 0, 0, true, true, ItemHandler::OVERLAY_EXTERNAL },
        { 0, 0, 0, false, true, ItemHandler::OVERLAY_EXTERNAL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.failed << c.asserted << c.warned << c.annotations << c.external);
        TreeTestDocument document;
        document.host.annotations = c.annotations;
        auto& item = document.add<TestPlayable>(*document.script);
        for (int i = 0; i < c.failed; ++i)
            item.getSummary().played(10, false);
        for (int i = 0; i < c.asserted; ++i)
            item.getSummary().asserted(item.getId(), L"x");
        for (int i = 0; i < c.warned; ++i)
            item.getSummary().warning(item.getId());
        if (c.external)
            item.setExternalSource(L"tool.oxt");
        PlainHandler handler(*document.factory, item);
        const TreeNode node = handler.insertTreeItem(document.tree, L"", 0, nullptr, TreeCtrl::last());
        // A value none of the cases expects, so that a case expecting no overlay passes only if
        // updateOverlay() really writes it.
        document.tree.setOverlay(node, 99);
        handler.updateOverlay(nullptr);
        EXPECT_EQ(document.tree.getOverlay(node), c.overlay);
        static_cast<void>(document.factory->removeTreeItem(document.tree, node));
    }
}

// A handler of a described node with one command of its own, which its keys reach too.
class DescribedHandler : public ItemHandler {
public:
    static constexpr unsigned COMMAND_MARK = 40001;
    // Static, so the table outlasts every handler whether the description copies it or just refers
    // to it.
    static constexpr KeyCommand KEYS[] { { L'm', COMMAND_MARK }, { L'p', COMMAND_PLAY } };

    DescribedHandler(HandlerFactory& factory, ScriptItem& item, const Description& description)
        : ItemHandler(factory, item, description)
    {
    }
    bool onCommand(unsigned command) override
    {
        // Everything but its own command goes to the base class, which carries out Play as the
        // description says and returns false for what it does not know.
        if (command != COMMAND_MARK)
            return ItemHandler::onCommand(command);
        ++marks;
        return true;
    }
    // Counts how often COMMAND_MARK arrived, whether sent as a command or through its key.
    int marks = 0;
};

// Gives the same handler class four descriptions and checks that the getters return them, then
// that Play and the keys act on them.
TEST(ItemHandler, DescriptionGivesMenuPageImagesAndWhatPlayAndKeysDo)
{
    using Play = ItemHandler::PlayCommand;
    struct Case {
        const char* name;
        ItemHandler::Description description;
        bool plays; // Play is taken
        bool refreshes; // and plays the item alone, which refreshes the views at once
    };
    const Case cases[] = {
        { "bare", {}, false, false },
        { "plays the item with keys",
            { .menuId = 405, .pageId = 229, .image = 35, .play = Play::PlayItem, .keys = DescribedHandler::KEYS }, true,
            true },
        { "plays from here with keys",
            { .menuId = 429,
                .pageId = 429,
                .image = 74,
                .playingImage = 77,
                .play = Play::PlayFromHere,
                .keys = DescribedHandler::KEYS },
            true, false }, // no engine here: playing from the test has nothing to start
        { "keys without play", { .menuId = 4, .keys = DescribedHandler::KEYS }, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeTestDocument document;
        auto& item = document.add<TestPlayable>(*document.script);
        DescribedHandler handler(*document.factory, item, c.description);
        EXPECT_EQ(handler.getMenuId(), c.description.menuId);
        EXPECT_EQ(handler.createPropertiesPage(), c.description.pageId);
        EXPECT_EQ(handler.getImageIndex(), c.description.image);
        EXPECT_EQ(handler.getPlayingImageIndex(), c.description.playingImage);

        // Drops whatever was logged so far, so that the comparison below sees the updates of Play
        // alone.
        document.viewUpdates.clear();
        // Playing from here is taken as well, yet causes no update, so the returned value and the
        // updates are checked apart.
        EXPECT_EQ(handler.onCommand(ItemHandler::COMMAND_PLAY), c.plays);
        const std::vector<std::pair<long, Persistent*>> refreshed { { ItemHandler::HINT_REFRESH, nullptr } };
        // The empty vector is written with decltype so that both branches of the conditional have
        // the same type.
        EXPECT_EQ(document.viewUpdates, c.refreshes ? refreshed : decltype(refreshed) {});
        // 40002 belongs neither to this handler nor to the base class, so it must be refused.
        EXPECT_FALSE(handler.onCommand(DescribedHandler::COMMAND_MARK + 1));

        // With an empty key table the character 'm' is bound to nothing and the counter stays at
        // 0.
        const int marksPerKey = c.description.keys.empty() ? 0 : 1;
        handler.onChar(L'm');
        EXPECT_EQ(handler.marks, marksPerKey);
        handler.onChar(L'x'); // bound to nothing
        handler.onChar(L'M'); // keys are told apart by case
        // Still the earlier count: neither the unbound 'x' nor the capital 'M' has reached the
        // command.
        EXPECT_EQ(handler.marks, marksPerKey);
        document.viewUpdates.clear();
        // Needs both a key table and a description that plays. In the last case 'p' is bound, but
        // Play itself is not taken, so no update is expected.
        handler.onChar(L'p'); // the key of Play does what the Play command does
        EXPECT_EQ(
            document.viewUpdates, !c.description.keys.empty() && c.refreshes ? refreshed : decltype(refreshed) {});
    }
}

// The handler is never given a node. The failed play makes sure there is an overlay to show, so
// the early way out is taken because of the missing node and not because there was nothing to do.
TEST(ItemHandler, OverlayOfAnUnmappedHandlerChangesNothing)
{
    TreeTestDocument document;
    auto& item = document.add<TestPlayable>(*document.script);
    item.getSummary().played(10, false);
    PlainHandler handler(*document.factory, item);
    handler.updateOverlay(nullptr); // logs "Unable to locate tree item for item %d"
    EXPECT_EQ(document.tree.countNodes(), 0u);
}

// Suite, step with a request holding a parameter and a form part, an increment, responses.
struct ThreeLevels {
    // The constructor adds the items to the script as it binds the references. Members are
    // initialized in the order they are declared below, not in the order of this list, so that
    // declaration order decides the order of the nodes. The struct must not outlive the document,
    // which owns the items.
    explicit ThreeLevels(TreeTestDocument& document)
        : suite(document.add<SuiteItem>(*document.script))
        , step(document.add<Step>(*document.script, L"Login"))
        , request(document.add<Request>(step))
        , parameter(document.add<Parameter>(request, L"user", L"bob", true, 0))
        , part(document.add<FormPartItem>(request, "Content-Disposition: form-data; name=\"q\"\r\n\r\nabc"))
        , increment(document.add<Increment>(step))
    {
        // Set after the request was added; the tests call build() later, so the first caption
        // already shows the full address.
        request.setHost(L"example.org");
        request.setPath(L"/login");
        request.setProtocol(L"https");
    }
    // Reordering these references would reorder the script and with it the expected dumps; step
    // must come before request, and request before parameter and part, because each serves as the
    // parent of the next.
    SuiteItem& suite;
    Step& step;
    Request& request;
    Parameter& parameter;
    FormPartItem& part;
    Increment& increment;
};

// Checks the first build from nothing: one node per item, nested as in the script, and a mapping
// that works in both directions.
TEST(ItemHandler, BuildsNodesForAThreeLevelScript)
{
    TreeTestDocument document;
    ThreeLevels items(document);
    document.build();
    // Each line of the dump is a node's text with its image index in brackets, indented two spaces
    // per level. The script itself has no node, so the suite and the step stand at the top. The
    // form part's body "abc" gives the 3 bytes.
    EXPECT_EQ(document.tree.dump(),
        L"Test Suite[82]\n"
        L"Login[0]\n"
        L"  https://example.org/login[14]\n"
        L"    user=bob[4]\n"
        L"    q (3 bytes)[29]\n"
        L"  Increment All Variables[18]\n");
    EXPECT_EQ(document.factory->getMappedCount(), 6u);
    // The list type is spelled out because the pointers are of different item types and share just
    // their base.
    for (const ScriptItem* item : std::initializer_list<const ScriptItem*> {
             &items.suite, &items.step, &items.request, &items.parameter, &items.part, &items.increment }) {
        const TreeNode node = document.factory->getTreeItemForId(item->getId());
        ASSERT_TRUE(node);
        // The node leads back to its handler, the reverse of the lookup by id above.
        EXPECT_EQ(document.tree.getItemData(node), document.factory->getHandler(item->getId()));
    }
    // A top-level step opens; its items are shown.
    EXPECT_TRUE(document.tree.isExpanded(document.factory->getTreeItemForId(items.step.getId())));
}

// Makes all the changes first and refreshes once, so additions, a removal and a changed label have
// to be worked out together.
TEST(ItemHandler, KeepsNodesInStepWhenChildrenAreAddedRemovedAndChanged)
{
    TreeTestDocument document;
    ThreeLevels items(document);
    document.build();
    // Read while the parameter is still in place; the id is needed after the removal to show that
    // its handler has gone.
    const long parameterId = items.parameter.getId();
    // Kept to tell a node that was updated from one that was deleted and made again with the same
    // text.
    const TreeNode incrementNode = document.factory->getTreeItemForId(items.increment.getId());

    // One child goes, one comes first, one changes.
    std::unique_ptr<ScriptItem> removed = items.request.removeItem(parameterId);
    // A null predecessor puts the new parameter first, before the form part that is left.
    auto& added = static_cast<Parameter&>(
        *items.request.insertAfter(std::make_unique<Parameter>(&document, L"a", L"1", true, 0), nullptr));
    items.increment.setIsSpecific(1);
    items.increment.setVariableName(L"count");
    auto& newStep = document.add<Step>(*document.script, L"Second");
    document.refresh();

    EXPECT_EQ(document.tree.dump(),
        L"Test Suite[82]\n"
        L"Login[0]\n"
        L"  https://example.org/login[14]\n"
        L"    a=1[4]\n"
        L"    q (3 bytes)[29]\n"
        L"  Increment count[18]\n"
        L"Second[0]\n");
    EXPECT_EQ(document.factory->getHandler(parameterId), nullptr);
    EXPECT_NE(document.factory->getHandler(added.getId()), nullptr);
    EXPECT_NE(document.factory->getHandler(newStep.getId()), nullptr);
    // The text changed from "Increment All Variables" to "Increment count", but the node must be
    // the same one.
    EXPECT_EQ(document.factory->getTreeItemForId(items.increment.getId()), incrementNode) << "refreshed in place";
    // The handler of the removed item is gone: the item has no listener from the tree.
    EXPECT_EQ(removed->getModifiedSignal().num_slots(), 0u);
    // The removed item is still alive, held by the test, so the list of pending changes can be
    // asked about it and must no longer name it.
    EXPECT_EQ(document.getItemChanges().count(*removed), 0u);
}

// The change is announced with the parameter's own id, and refresh() then brings its node up to
// date without a new build.
TEST(ItemHandler, ChangedLabelsFollowTheModifiedSignal)
{
    TreeTestDocument document;
    ThreeLevels items(document);
    document.build();
    items.parameter.setValue(L"alice");
    items.parameter.setModified(items.parameter.getId());
    document.refresh();
    EXPECT_EQ(document.tree.getText(document.factory->getTreeItemForId(items.parameter.getId())), L"user=alice");
}

// The step has children in the script but shows none of them, both at the first build and when
// another is added later.
TEST(ItemHandler, HiddenChildrenOfAToolReferenceGetNoNodes)
{
    TreeTestDocument document;
    auto& step = document.add<Step>(*document.script, L"Tool");
    // Must be set before build(), which decides then whether the children get nodes.
    step.setExternalSource(L"tool.oxt");
    document.add<Increment>(step);
    document.build();
    EXPECT_EQ(document.tree.dump(), L"Tool[0]\n");
    EXPECT_FALSE(document.factory->getHandler(step.getId())->getChildrenShown());
    document.add<Increment>(step);
    // The second child was added after the build, so this checks the refresh path, which has to
    // respect the collapsed state too.
    document.refresh();
    EXPECT_EQ(document.tree.dump(), L"Tool[0]\n");
    // The overlay is the sign left in the tree that the step refers to an outside file.
    EXPECT_EQ(
        document.tree.getOverlay(document.factory->getTreeItemForId(step.getId())), ItemHandler::OVERLAY_EXTERNAL);
}

// The step is inserted after the build, between two existing nodes, so a refresh that merely
// appended new children would put "middle" last.
TEST(ItemHandler, NewChildGoesAfterItsPreviousSibling)
{
    TreeTestDocument document;
    auto& step = document.add<Step>(*document.script, L"S");
    auto& first = document.add<Increment>(step);
    // Made specific without a variable name, which leaves "Increment " with nothing after it; that
    // tells the second increment from the first in the dump.
    document.add<Increment>(step).setIsSpecific(1);
    document.build();
    auto inserted = std::make_unique<Step>(&document, L"middle");
    step.insertAfter(std::move(inserted), &first);
    document.refresh();
    EXPECT_EQ(document.tree.dump(),
        L"S[0]\n"
        L"  Increment All Variables[18]\n"
        L"  middle[0]\n"
        L"  Increment [18]\n");
}

// One script holds an example of each item type and of the states that change its text or image,
// checked together from a table after a single build.
TEST(ItemHandler, ImagesAndLabelsOfEveryItemType)
{
    TreeTestDocument document;
    auto& step = document.add<Step>(*document.script, L"Loop");
    step.setRepetitions(3);
    auto& disabled = document.add<Step>(*document.script, L"Off");
    // No repetitions counts as disabled: the node gets the "(Disabled)" suffix, its own image and
    // a grey text, although setDisabled() was not called.
    disabled.setRepetitions(0);
    auto& overValues = document.add<Step>(*document.script, L"Each");
    overValues.setRepeatType(Step::REPEAT_OVER_VALUES);
    overValues.setRepeatVariable(L"user");
    auto& suite = document.add<SuiteItem>(*document.script);
    suite.setItemName(L"Regression");
    auto& xhr = document.add<Request>(step);
    xhr.setExecutionMode(Request::MODE_XHR);
    // With the protocol empty the caption is the bare path, "/api", and the execution mode gives
    // the request a different image.
    xhr.setProtocol(L"");
    xhr.setPath(L"/api");
    auto& recording = document.add<Request>(step);
    recording.setRecordState(Playable::RECORD_IN_PROGRESS);
    // The label goes in brackets before the address. Neither host nor path was set here, so the
    // address part comes from the request's defaults.
    recording.setLabel(L"home");
    auto& responses = document.add<ResponsesItem>(recording, ResponsesItem::TYPE_RESPONSES);
    auto& response = document.add<Response>(responses, std::string("abc"), 250);
    // Both sizes are 2048 bytes, so the label shows one figure, 2048 / 1024 = 2.0k, where
    // differing sizes are shown as a pair.
    response.setSize(2048);
    response.setTotalSize(2048);
    // Sits beside the two responses and is counted apart from them, which makes the parent's text
    // "2 Responses, 1 Warnings". The failed response still counts as a response.
    auto& warning
        = document.add<ResponseError>(responses, L"Playback Warning", ResponseError::RESPONSE_WARNING, L"slow");
    auto& failed = document.add<Response>(responses, std::string(), 0);
    failed.setErrorFlag(true);
    auto& file
        = document.add<FormPartItem>(step, "Content-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\n");
    // With a file source the part shows its file name and the path it is read from, in place of a
    // byte count.
    file.setSourceType(L"file");
    file.setSourceFile(L"/tmp/a.txt");
    // Has no name, so its label falls back to "Form Part" with the size of its body, two bytes. It
    // is added last, which the final check relies on.
    document.add<FormPartItem>(step, "X-Other: 1\r\n\r\nxy");
    document.build();
    // Responses get their nodes once the request's node is open.
    document.tree.expand(document.factory->getTreeItemForId(recording.getId()));
    // Needed after the expand, so that the nodes made by it carry their final texts and images
    // when the table is checked.
    document.refresh();

    struct Case {
        const ScriptItem* item;
        const wchar_t* text;
        int image;
    };
    const Case cases[] = {
        { &step, L"Loop (Repeat 3 times)", 0 },
        { &disabled, L"Off (Disabled)", StepHandler::IMAGE_DISABLED },
        { &overValues, L"Each (Repeat for each $user)", 0 },
        { &suite, L"Regression", 82 },
        { &xhr, L"/api", 79 },
        { &recording, L"[home] http://host", 16 },
        { &responses, L"2 Responses, 1 Warnings", 68 },
        { &failed, L"HTTP Error", 26 },
        { &file, L"f=<a.txt> (file /tmp/a.txt)", 29 },
        { &warning, L"Playback Warning: slow", 43 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        const TreeNode node = document.factory->getTreeItemForId(c.item->getId());
        // Stops the test at the first item without a node, as the text and image below are read
        // through it.
        ASSERT_TRUE(node);
        EXPECT_EQ(document.tree.getText(node), c.text);
        EXPECT_EQ(document.tree.getImage(node), c.image);
    }
    EXPECT_EQ(document.factory->getHandler(disabled.getId())->getTextColor(), StepHandler::DISABLED_GREY);
    // Compares the first 23 characters, up to and including the comma after the size; what follows
    // in the label is left unchecked.
    EXPECT_EQ(document.factory->getHandler(response.getId())->getLabel().substr(0, 23), L"Response (250 ms, 2.0k,");
    // The last child of the step is the nameless form part added above.
    EXPECT_EQ(document.factory->getHandler(step.getChildCount() ? step.getSubItems().back()->getId() : 0)->getLabel(),
        L"Form Part (2 bytes)");
}

// The first request and the one to another host show the full address. The second goes to the same
// host with the same protocol as the first, so "/b" is enough; its parameter does not appear in
// the caption.
TEST(ItemHandler, RequestCaptionShowsOnlyThePathAfterARequestToTheSameSite)
{
    TreeTestDocument document;
    auto& step = document.add<Step>(*document.script, L"S");
    auto& first = document.add<Request>(step);
    first.setHost(L"example.org");
    first.setPath(L"/a");
    auto& second = document.add<Request>(step);
    second.setHost(L"example.org");
    second.setPath(L"/b");
    document.add<Parameter>(second, L"q", L"1 2", true, 1);
    auto& other = document.add<Request>(step);
    other.setHost(L"other.org");
    other.setPath(L"/c");
    auto& responses = document.add<ResponsesItem>(other, ResponsesItem::TYPE_RESPONSES);
    auto& response = document.add<Response>(responses, std::string("x"), 250);
    // 2048 of 4096 bytes: the sizes differ, so the caption shows both, 2.0k/4.0k.
    response.setSize(2048);
    response.setTotalSize(4096);
    // Set before build(), which makes the captions. The requests without a response show no
    // figures even so.
    document.preferences[L"Show Statistics In Tree"] = L"1";
    document.build();
    const auto text = [&](const ScriptItem& item) {
        return document.tree.getText(document.factory->getTreeItemForId(item.getId()));
    };
    EXPECT_EQ(text(first), L"http://example.org/a");
    EXPECT_EQ(text(second), L"/b");
    EXPECT_EQ(text(other), L"http://other.org/c (250 ms, 2.0k/4.0k)");
}

// The request before one is the nearest active one walking back through the script: the last
// request inside the previous sibling's subtree, else one above it; inactive ones are passed over.
// Labels asked for in any order (not only as the nodes are made) find the same one.
TEST(ItemHandler, RequestCaptionLooksBackThroughNestedStepsAndSkipsInactiveRequests)
{
    TreeTestDocument document;
    auto& outer = document.add<Step>(*document.script, L"Outer");
    auto& top = document.add<Request>(outer);
    top.setHost(L"example.org");
    top.setPath(L"/top");
    auto& inner = document.add<Step>(outer, L"Inner");
    auto& deep = document.add<Request>(inner);
    // Another site than the request before it, "/top", so this one shows its full address and
    // becomes the one later requests are compared with.
    deep.setHost(L"other.org");
    deep.setPath(L"/deep");
    // Its previous sibling is a step, not a request. Looking at sibling requests alone would find
    // "/top" on example.org and give the full address; going into the step finds "/deep" on the
    // same site.
    auto& afterStep = document.add<Request>(outer);
    afterStep.setHost(L"other.org");
    afterStep.setPath(L"/after-step");
    auto& inactive = document.add<Request>(outer);
    inactive.setHost(L"example.org");
    inactive.setPath(L"/inactive");
    // Its host differs from its neighbours' on purpose: if it were not passed over, the next
    // request would have to show its full address.
    inactive.setActive(false);
    auto& afterInactive = document.add<Request>(outer);
    afterInactive.setHost(L"other.org");
    afterInactive.setPath(L"/after-inactive");
    auto& firstInNested = document.add<Step>(outer, L"Nested");
    // Has no sibling before it, so the search goes up to the step and on to what precedes that,
    // "/after-inactive" on the same site.
    auto& nestedFirst = document.add<Request>(firstInNested);
    nestedFirst.setHost(L"other.org");
    nestedFirst.setPath(L"/nested-first");
    document.build();
    const struct {
        const Request* request;
        const wchar_t* label;
    } cases[] = {
        { &top, L"http://example.org/top" }, // nothing before it
        { &deep, L"http://other.org/deep" }, // the one before is above it, another site
        { &afterStep, L"/after-step" }, // the previous sibling step's last request
        { &afterInactive, L"/after-inactive" }, // the inactive request before it is passed over
        { &nestedFirst, L"/nested-first" }, // first in its step: the request before the step
    };
    // Running both orders shows that a label depends on the script and not on which labels were
    // worked out before it.
    for (const auto* order : { "forward", "backward" }) {
        std::vector<const Request*> requests;
        for (const auto& c : cases)
            requests.push_back(c.request);
        if (std::string_view(order) == "backward")
            std::reverse(requests.begin(), requests.end());
        for (const Request* request : requests) {
            ItemHandler* handler = document.factory->getHandler(request->getId());
            ASSERT_NE(handler, nullptr);
            // All labels are worked out again before the first one is compared, so a later update
            // that disturbed an earlier label would be noticed.
            handler->updateLabel();
        }
        for (const auto& c : cases)
            EXPECT_EQ(document.factory->getHandler(c.request->getId())->getLabel(), c.label)
                << order << ": " << c.label;
    }
}

// Moves the play position from a request to its step and checks the images each time, including
// that the old place gets its normal image back.
TEST(ItemHandler, PlayPositionShowsInTheImagesOfTheItemAndItsStep)
{
    TreeTestDocument document;
    auto& step = document.add<Step>(*document.script, L"S");
    auto& request = document.add<Request>(step);
    auto& other = document.add<Request>(step);
    // Declared after the document, so it is destroyed first; the last line of the test takes it
    // off the document before that.
    ScriptEngine engine;
    engine.setIdleState(std::make_shared<TestIdleState>(engine));
    engine.reset(&document);
    document.setScriptEngine(&engine);
    document.build();
    const auto image = [&](const ScriptItem& item) {
        return document.tree.getImage(document.factory->getTreeItemForId(item.getId()));
    };
    // The request gets the playing image and its step a different one, which says that something
    // inside it is playing.
    engine.setPlayPosition(request);
    document.refresh();
    EXPECT_EQ(image(request), ItemHandler::PLAYING_IMAGE);
    EXPECT_EQ(image(other), 14);
    EXPECT_EQ(image(step), StepHandler::IMAGE_CHILD_PLAYING);
    engine.setPlayPosition(step);
    document.refresh();
    // Back to its own image: a position on the step does not mark the items in it.
    EXPECT_EQ(image(request), 14);
    EXPECT_EQ(image(step), StepHandler::IMAGE_PLAYING);
    // The host is changed and not the item, while the play position stays on the step. A refresh
    // must pick this up and show the image that stands for both states.
    document.host.monitored.insert(step.getId());
    document.refresh();
    EXPECT_EQ(image(step), StepHandler::IMAGE_MONITORED_PLAYING);
    // Reached even when a check above fails, since EXPECT does not leave the test; the document
    // must not keep a pointer to an engine that is about to be destroyed.
    document.setScriptEngine(nullptr);
}

} // namespace
