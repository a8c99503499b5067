/*
 * Plays a screen shot step: it pictures the browser, another item's response graph or the desktop,
 * then flags, saves and adds the resulting capture item as the stored options ask. execute chooses
 * the source, and one of three capture methods builds the item. A null item means that the method
 * has already given a warning and the step ends there, while a missing browser or a failed browser
 * capture throws. The manual review item is the same step with its review flag set from the start.
 */
#include "app/items/capture/ScreenShot.h"
#include "core/model/PropertyFields.h"

#include "app/chart/CGraph.h"
#include "app/items/capture/CaptureItem.h"
#include "app/items/capture/ChartPictures.h"
#include "app/items/capture/WindowCapture.h"
#include "app/items/playhost/CheckPlayHost.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "app/tree/ItemHandler.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/Browser.h"
#include "core/browser/PageCapability.h"
#include "core/model/ScriptDocument.h"
#include "core/archive/CXArchive.h"
#include "core/model/WrittenFormat.h"

#include <cwchar>

namespace ostrel {

// 8 is the highest schema the property table below names. Both classes carry it because a manual
// review item stores the ScreenShot fields under its own schema, so a new field means raising both
// numbers together.
OSTREL_IMPLEMENT_SERIAL(ScreenShot, "ScreenShot", 8 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(ManualReviewItem, "ManualReviewItem", 8 | VERSIONABLE_SCHEMA, &ScreenShot::s_runtimeClass)

log4cpp::Category& ScreenShot::log = logCategory("ScreenShot");

namespace {
constexpr std::wstring_view NO_BROWSER = L"Unable to resolve target browser for screen shot";
constexpr std::wstring_view NO_PAGE_PICTURE = L"Cannot capture screenshot in a browser that does not render pages";
constexpr std::wstring_view INVALID_SOURCE = L"Invalid capture source type %s";
constexpr std::wstring_view PARENT = L":parent";
constexpr std::wstring_view GRANDPARENT = L":grandparent";
constexpr std::wstring_view NO_GRANDPARENT = L"Unable to resolve grandparent as source";
constexpr std::wstring_view BAD_SOURCE_ID = L"Unable to parse text %s to valid script item id";
constexpr std::wstring_view NO_GRAPH_TARGET = L"Unable to locate target for response graph capture:  item %d";
constexpr std::wstring_view NO_GRAPH = L"Unable to create graph for item %d";
constexpr std::wstring_view NO_SOURCE_ID
    = L"Please enter a Source Item Id for the item for which you would like the Response Graph captured.";
} // namespace

ScreenShot::ScreenShot() { propertyTable().declare(); }

ScreenShot::ScreenShot(ScriptDocument* document)
    : Playable(document)
{
    propertyTable().declare();
}

ScreenShot::~ScreenShot() = default;

const PropertyTable<ScreenShot>& ScreenShot::propertyTable()
{
    using P = ItemProperty<ScreenShot>;
    // The order is the stored order, and since() names the first schema that holds the field. A
    // schema 5 file, for example, ends with addLabel and has no source, sourceItemId, scroll or
    // flagForReview. New fields belong at the end with a new schema number.
    static const P properties[] = {
        P(L"label", &ScreenShot::m_label, L"").since(FormatGate::Schema, 2),
        P(L"scalingPercent", &ScreenShot::m_scalingPercent, 100).since(FormatGate::Schema, 3),
        P(L"fileName", &ScreenShot::m_fileName, L"").since(FormatGate::Schema, 4),
        P(L"saveToFile", &ScreenShot::m_saveToFile, false).since(FormatGate::Schema, 4),
        P(L"addLabel", &ScreenShot::m_addLabel, true).since(FormatGate::Schema, 5),
        P(L"source", &ScreenShot::m_source, SOURCE_BROWSER).since(FormatGate::Schema, 6),
        P(L"sourceItemId", &ScreenShot::m_sourceItemId, L"").since(FormatGate::Schema, 6),
        P(L"scroll", &ScreenShot::m_scroll, false).since(FormatGate::Schema, 7),
        P(L"flagForReview", &ScreenShot::m_flagForReview, false).since(FormatGate::Schema, 8),
    };
    static const PropertyTable<ScreenShot> table(L"ScreenShot", properties);
    return table;
}

// The "Screen Shot" page.
OSTREL_DESCRIBE_FIELDS(ScreenShot, FieldPage { .caption = L"Screen Shot", .templateId = 234 },
    {
        { L"source",
            { .label = L"Source:",
                .control = FieldControl::TextChoice,
                .controlId = 1433,
                .choices = L"Browser Window|Response Time Graph|Desktop",
                .group = L"Image Source" } },
        { L"sourceItemId",
            { .label = L"Script Item Id:",
                .control = FieldControl::Text,
                .controlId = 1434,
                .enabledBy = L"source",
                .enabledValue = 1,
                .group = L"Image Source",
                .refusedEmpty = NO_SOURCE_ID } },
        { L"addLabel",
            { .label = L"Label Image", .control = FieldControl::Check, .controlId = 1378, .group = L"Options" } },
        { L"label",
            { .label = L"Label:",
                .control = FieldControl::Text,
                .controlId = 1115,
                .enabledBy = L"addLabel",
                .enabledValue = 1,
                .group = L"Options" } },
        { L"scalingPercent",
            { .label = L"Scale Image By (%):",
                .control = FieldControl::Number,
                .controlId = 1098,
                .minimum = 1,
                .maximum = 200,
                .group = L"Options" } },
        { L"saveToFile",
            { .label = L"Save to File", .control = FieldControl::Check, .controlId = 1304, .group = L"Options" } },
        { L"fileName",
            { .label = L"File:",
                .control = FieldControl::Text,
                .controlId = 1099,
                .enabledBy = L"saveToFile",
                .enabledValue = 1,
                .group = L"Options",
                .refusedEmpty = L"Please enter a file name to save to or uncheck the \"Save to File\" checkbox",
                .browseId = 1270,
                .fileExtension = L".png" } },
        { L"scroll",
            { .label = L"Use scrolling to capture whole window (Browser only)",
                .control = FieldControl::Check,
                .controlId = 1456,
                .enabledBy = L"source",
                .enabledValue = 0,
                .group = L"Options" } },
        { L"flagForReview",
            { .label = L"Flag this Screen Shot for Review",
                .control = FieldControl::Check,
                .controlId = 1479,
                .group = L"Review" } },
    })

bool ScreenShot::execute()
{
    std::unique_ptr<CaptureItem> capture;
    if (m_source == SOURCE_BROWSER) {
        capture = captureBrowser();
    } else if (m_source == SOURCE_GRAPH) {
        capture = captureGraph();
    } else if (m_source == SOURCE_DESKTOP) {
        capture = captureDesktop();
    } else {
        // An unknown source is logged and the step still returns true, as it does after a capture
        // that only gave a warning.
        logWarn(log, INVALID_SOURCE, m_source);
        return true;
    }
    if (!capture)
        return true;
    ScriptDocument* document = getDocument();
    if (m_flagForReview) {
        // The review is counted in the new item's own summary before that item joins the tree;
        // setModified then reports the change under this step's id.
        capture->getSummary().review();
        setModified(getId());
    }
    // Saving has to come before addItem, because the move below leaves capture empty. The file is
    // written whether or not responses are recorded; when they are not, the item is dropped at the
    // end of this method and nothing is added to the script.
    if (m_saveToFile)
        capture->saveToFile(document ? document->expandVariables(m_fileName) : m_fileName);
    if (getRecordResponses()) {
        // Ownership passes to the tree here. The cast relies on addItem handing back the very item
        // it was given, and from here on only added may be used.
        auto* added = static_cast<CaptureItem*>(addItem(std::move(capture)));
        if (m_postResult)
            if (CheckPlayHost* host = CheckPlayHost::hostOf(document))
                host->postResult(added->getId());
    }
    return true;
}

// Having no browser at all is an error and throws, while a browser that does not render pages only
// gives a warning and no item. The label is passed on unexpanded, as the CaptureItem constructor
// expands it for drawing. A scaling of 50 becomes the factor 0.5.
std::unique_ptr<CaptureItem> ScreenShot::captureBrowser()
{
    Browser* browser = getTargetBrowser();
    if (!browser)
        throw GenericException(std::wstring(NO_BROWSER));
    if (!browser->as<PageCapability>()) {
        warning(NO_PAGE_PICTURE);
        return nullptr;
    }
    return std::make_unique<CaptureItem>(getDocument(), *browser, m_label,
        static_cast<float>(m_scalingPercent) / 100.0F,
        m_addLabel ? CaptureItem::Label::Drawn : CaptureItem::Label::None,
        m_scroll ? CaptureItem::Region::WholePage : CaptureItem::Region::Window);
}

std::unique_ptr<CaptureItem> ScreenShot::captureDesktop()
{
    const CaptureResult desktop = WindowCapture::captureDesktop();
    const float scale = static_cast<float>(m_scalingPercent) / 100.0F;
    // right and bottom serve as width and height, which presumes that the desktop's rectangle
    // starts at 0,0. At 50 % a desktop of 1920 x 1080 becomes 960 x 540.
    screen::Picture picture = desktop.picture.scaled(static_cast<int>(static_cast<float>(desktop.right) * scale),
        static_cast<int>(static_cast<float>(desktop.bottom) * scale));
    // One time serves both the drawn label and the item's stamp, so the two cannot differ.
    const std::time_t now = std::time(nullptr);
    ScriptDocument* document = getDocument();
    if (m_addLabel)
        CaptureItem::drawLabel(
            picture, CaptureItem::labelText(document ? document->expandVariables(m_label) : m_label, now));
    // The constructor encodes the picture at once, so the label must be drawn before this. It sets
    // neither name nor time, which is why both follow; the name is the unexpanded label, as with a
    // browser capture.
    auto capture = std::make_unique<CaptureItem>(document, picture);
    capture->setName(m_label);
    capture->setTimeStamp(now);
    return capture;
}

// Variables are expanded first, so a variable may supply a number or one of the two relative
// names. These must match the whole text exactly, case included. ":parent" on an item without a
// parent falls through to the number parsing, which finds no digits and gives the warning about an
// invalid id.
std::optional<long> ScreenShot::sourceId()
{
    ScriptDocument* document = getDocument();
    const std::wstring text = document ? document->expandVariables(m_sourceItemId) : m_sourceItemId;
    if (text == PARENT && getParent())
        return getParent()->getId();
    if (text == GRANDPARENT) {
        ScriptItem* grandparent = getParent() ? getParent()->getParent() : nullptr;
        if (!grandparent) {
            warning(NO_GRANDPARENT);
            return std::nullopt;
        }
        return grandparent->getId();
    }
    // A number after optional blanks; whatever follows its digits is ignored ("12abc" is 12).
    const wchar_t* start = text.c_str();
    wchar_t* end = nullptr;
    // wcstol leaves end at start when it finds no number, as with an empty text. A number too
    // large for long is not refused here but becomes the largest long.
    const long id = std::wcstol(start, &end, 10);
    if (end == start) {
        warning(BAD_SOURCE_ID, text);
        return std::nullopt;
    }
    return id;
}

// Goes from the id to the item's tree handler, from there to its graph, and lets the installed
// painter draw that at the scaled size. A missing document or handler factory ends in the same
// warning as an id without a handler.
std::unique_ptr<CaptureItem> ScreenShot::captureGraph()
{
    const std::optional<long> id = sourceId();
    if (!id)
        return nullptr;
    ScriptDocument* document = getDocument();
    HandlerFactory* factory = document ? findHandlerFactory(*document) : nullptr;
    ItemHandler* handler = factory ? factory->getHandler(*id) : nullptr;
    if (!handler) {
        warning(NO_GRAPH_TARGET, *id);
        return nullptr;
    }
    // Holding the graph by shared pointer keeps it alive while it is painted. An exception from
    // getGraph is logged and leaves the pointer null, so the step goes on to the NO_GRAPH warning
    // instead of failing.
    std::shared_ptr<CGraph> graph;
    try {
        graph = handler->getGraph();
    } catch (const std::exception& error) {
        logWarn(log, L"No graph for item %d: %s", *id, fromUtf8(error.what()));
    }
    ChartPictures* pictures = ChartPictures::instance();
    // The factor is single precision, as the stored percentage has always been scaled.
    const float scale = static_cast<float>(m_scalingPercent) / 100.0F;
    const int width = static_cast<int>(static_cast<float>(GRAPH_WIDTH) * scale);
    const int height = static_cast<int>(static_cast<float>(GRAPH_HEIGHT) * scale);
    // No graph, no installed painter and a failed drawing all end as a null picture, so one check
    // covers the three.
    screen::Picture picture = graph && pictures ? pictures->render(*graph, width, height) : screen::Picture();
    if (picture.isNull()) {
        warning(NO_GRAPH, *id);
        return nullptr;
    }
    // The label options have no effect on a graph: nothing is drawn on it, and the item keeps an
    // empty name and time stamp 0.
    return std::make_unique<CaptureItem>(document, picture);
}

void ScreenShot::serializePayload(CXArchive& archive, unsigned version)
{
    // A manual review item is written under its own class and schema.
    const ArchivedFormat format = archivedFormat(archive, version, getRuntimeClass());
    Playable::serializePayload(archive, version);
    propertyTable().archive(*this, archive, format);
}

// The table's default for flagForReview is false, so each constructor of this class has to switch
// it on itself.
ManualReviewItem::ManualReviewItem()
{
    setFlagForReview(true);
    setDocumentation(std::wstring(REVIEW_DOCUMENTATION));
}

void ManualReviewItem::serializePayload(CXArchive& archive, unsigned version)
{
    const ArchivedFormat format = archivedFormat(archive, version, getRuntimeClass());
    ScreenShot::serializePayload(archive, version);
    // Files below schema 8 hold no flagForReview, so it is set once the base part has been read.
    // From schema 8 on the stored value stands, even when it is false.
    if (!archive.isStoring() && format.schema < 8)
        setFlagForReview(true);
}

ManualReviewItem::ManualReviewItem(ScriptDocument* document)
    : ScreenShot(document)
{
    setFlagForReview(true);
    setDocumentation(std::wstring(REVIEW_DOCUMENTATION));
}

} // namespace ostrel
