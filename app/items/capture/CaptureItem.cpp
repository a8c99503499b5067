/*
 * Turns a browser region or a ready picture into JPEG bytes held by the item, and decodes those
 * bytes afresh whenever the image is needed. The browser constructor captures, scales, labels and
 * encodes in that order, so the label becomes part of the stored pixels. Loading and saving run
 * through one property table, and a failed review is added to the summary whenever notifyModified
 * runs.
 */
#include "app/items/capture/CaptureItem.h"
#include "core/model/PropertyFields.h"

#include "app/items/capture/WindowCapture.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/archive/CXArchive.h"
#include "core/model/ScriptDocument.h"
#include "core/model/WrittenFormat.h"

#include <array>

namespace ostrel {

// 4 is the highest schema an entry of the property table names. A new stored field needs a higher
// number here and the same number in its since().
OSTREL_IMPLEMENT_SERIAL(CaptureItem, "CaptureItem", 4 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

log4cpp::Category& CaptureItem::log = logCategory("CaptureItem");

namespace {
constexpr std::wstring_view LABEL_TEXT = L"Ostrel Capture %s - %s";
constexpr std::wstring_view FAILED_REVIEW = L"Failed Review";
constexpr int LABEL_X = 10;
constexpr int LABEL_Y = 6;

// Each call fills its own tm, so threads formatting times at once do not disturb each other. A
// result that does not fit the 64 characters makes strftime return 0, which gives an empty text.
std::wstring formatTime(std::time_t time)
{
    std::tm local {};
    localtime_r(&time, &local);
    std::array<char, 64> text {};
    const std::size_t length = std::strftime(text.data(), text.size(), "%H:%M %d %b %Y", &local);
    return fromUtf8(std::string_view(text.data(), length));
}
} // namespace

CaptureItem::CaptureItem()
    : Summarizable(this)
{
    propertyTable().declare();
}

CaptureItem::CaptureItem(
    ScriptDocument* document, Browser& browser, const std::wstring& label, float scale, Label addLabel, Region region)
    : ScriptItem(document)
    , Summarizable(this)
    , m_timeStamp(std::time(nullptr))
    , m_name(label)
{
    propertyTable().declare();
    // An empty result throws out of the constructor, so no item without a picture comes from this
    // path.
    std::optional<CaptureResult> capture = WindowCapture::captureWindowRegion(browser, region == Region::WholePage);
    if (!capture)
        throw GenericException(L"Attempt to capture browser failed:  NULL result returned.");
    // Products truncated, as the factor is single precision: 29 % of 800 is 231.
    const int width = static_cast<int>(static_cast<float>(capture->right - capture->left) * scale);
    const int height = static_cast<int>(static_cast<float>(capture->bottom - capture->top) * scale);
    screen::Picture picture = capture->picture.scaled(width, height);
    if (picture.isNull()) {
        logError(
            log, L"Unable to create bitmap for captured screenshot (size=%d x %d).  Error: 0x%x", width, height, 0L);
        throw GenericException(
            L"Unable to create bitmap for captured screenshot (size=%d x %d).  Error: 0x%x", width, height, 0L);
    }
    if (addLabel == Label::Drawn) {
        // Variables are expanded for the drawn text alone; m_name keeps the label as it was given.
        const std::wstring name = document ? document->expandVariables(m_name) : m_name;
        drawLabel(picture, labelText(name, m_timeStamp));
    }
    logInfo(log, L"Capture created of bitmap size (%d,%d) with output bitmap 0x%x", width, height, 0L);
    setImage(picture);
}

CaptureItem::CaptureItem(ScriptDocument* document, const screen::Picture& picture)
    : ScriptItem(document)
    , Summarizable(this)
{
    propertyTable().declare();
    setImage(picture);
}

CaptureItem::~CaptureItem() = default;

const PropertyTable<CaptureItem>& CaptureItem::propertyTable()
{
    using P = ItemProperty<CaptureItem>;
    // The order is the stored order: the image bytes lie between the time stamp and the review
    // fields, and moving an entry would misread existing files. A schema 3 file, for example,
    // holds name, time and data but neither review field. afterLoad stands last so that it runs
    // once the fields are read.
    static const P properties[] = {
        P(L"name", &CaptureItem::m_name, L"").since(FormatGate::Schema, 2).xml(L"Name"),
        P(L"timeStamp", &CaptureItem::m_timeStamp, std::time_t { 0 }).since(FormatGate::Schema, 2),
        P::archived(&CaptureItem::serializeData),
        P(L"failedReview", &CaptureItem::m_failedReview, false).since(FormatGate::Schema, 4),
        P(L"reviewNotes", &CaptureItem::m_reviewNotes, L"").since(FormatGate::Schema, 4),
        P::archived(&CaptureItem::afterLoad),
    };
    static const PropertyTable<CaptureItem> table(L"CaptureItem", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(CaptureItem)

std::wstring CaptureItem::labelText(const std::wstring& name, std::time_t time)
{
    return format(LABEL_TEXT, name, formatTime(time));
}

// Takes half the height, rounded down, as the width of one character. 40 characters on 200 pixels
// need 280 at height 15, 240 at 13 and 200 at 11, so 11 is chosen. The result never drops below 6:
// 100 characters on 200 pixels would fit at 5 but get 6, and may then run past the edge.
int CaptureItem::labelHeight(std::size_t length, int width)
{
    const auto fits
        = [&](int height) { return static_cast<long long>(length) * (height / 2) <= static_cast<long long>(width); };
    if (static_cast<long long>(length) * 7 <= width)
        return 15;
    int height = 15;
    while (height > 0 && !fits(height))
        --height;
    return std::max(height, 6);
}

void CaptureItem::drawLabel(screen::Picture& picture, const std::wstring& text)
{
    if (!picture.drawText(text, LABEL_X, LABEL_Y, labelHeight(text.size(), picture.width())))
        logInfo(log, L"No label drawn on the capture: no fonts without a window system");
}

void CaptureItem::setImage(const screen::Picture& picture)
{
    // The old bytes are replaced even when encoding fails, which leaves the item without an image.
    // A null picture does so without an error in the log.
    m_data = picture.encode(screen::ImageFormat::Jpeg);
    if (m_data.empty() && !picture.isNull())
        logError(log, L"Unable to save image to stream: error 0x%x [%s]", 0L, L"JPEG encoding failed");
}

screen::Picture CaptureItem::loadImage() const
{
    logDebug(log, L"Loading image from %d bytes of data", static_cast<long>(m_data.size()));
    screen::Picture picture = screen::Picture::decode(m_data);
    // Empty data is the normal state of an item without an image, so an error is logged just for
    // bytes that do not decode.
    if (picture.isNull() && !m_data.empty())
        logError(log, L"Unable to load image from stream: error 0x%x [%s]", 0L, L"not an image");
    return picture;
}

void CaptureItem::saveToFile(const std::filesystem::path& path) const
{
    logInfo(log, L"Saving image %d to path %s", getId(), path.wstring());
    const screen::Picture picture = loadImage();
    if (picture.isNull())
        logWarn(log, L"Unable to save image id %d to path %s.  Image was NULL.", getId(), path.wstring());
    else if (!picture.save(path))
        logWarn(log, L"Unable to save image id %d to path %s", getId(), path.wstring());
}

void CaptureItem::saveToFolder(const std::filesystem::path& folder)
{
    saveToFile(folder / format(L"ostrel-%d.png", getId()));
}

std::optional<FolderImage::NamedImage> CaptureItem::namedImage()
{
    // The stored JPEG is decoded and encoded again as PNG. No bytes, as for an unreadable image,
    // means no attachment; the name must stay the one saveToFolder uses.
    const std::vector<std::uint8_t> png = loadImage().encode(screen::ImageFormat::Png);
    if (png.empty())
        return std::nullopt;
    return NamedImage { toUtf8(format(L"ostrel-%d.png", getId())), std::string(png.begin(), png.end()) };
}

std::wstring CaptureItem::toXml() const { return ScriptItem::toXml() + propertyTable().toXml(*this); }

void CaptureItem::serializePayload(CXArchive& archive, unsigned version)
{
    const ArchivedFormat format = archivedFormat(archive, version, s_runtimeClass);
    ScriptItem::serializePayload(archive, version);
    propertyTable().archive(*this, archive, format);
}

void CaptureItem::serializeData(CXArchive& archive)
{
    if (archive.isStoring())
        archive.out(L"data", m_data);
    else
        archive.in(L"data", m_data);
}

void CaptureItem::afterLoad(CXArchive& archive, const ArchivedFormat& format)
{
    // Below schema 2 the table has no time to read, so the loading time stands in for it.
    if (!archive.isStoring() && format.schema < 2)
        m_timeStamp = std::time(nullptr);
}

void CaptureItem::notifyModified(long id)
{
    // The base call comes first, so the assertion is added to the summary it leaves behind.
    Summarizable::notifyModified(id);
    // A rejected image counts as a failed assertion wherever the script is loaded.
    if (m_failedReview)
        getSummary().asserted(getId(), FAILED_REVIEW);
}

} // namespace ostrel
