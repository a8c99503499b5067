/*
 * Turns script items into a byte payload and back. Writing stores a count and then each item;
 * reading checks the count against the payload's size, rebuilds the items one by one and loads
 * tool references from their files. Both sides must keep the same order, and a failure while
 * reading yields an empty result.
 */
#include "app/tree/ScriptItemData.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/model/ScriptItem.h"
#include "core/model/TemplateBinding.h"

#include <filesystem>

namespace ostrel {

log4cpp::Category& scriptitemdata::log = logCategory("ScriptItemData");

namespace {
// Each item takes some bytes: a count beyond the payload's size is a lie, not a reason to loop.
constexpr std::int32_t MIN_ITEM_BYTES = 2;

// ScriptItem::in_ex, except that a tool reference must name a plain file: the name comes from
// whatever program offered the bytes, and a device or pipe would never end the read.
std::unique_ptr<ScriptItem> readItem(CXArchive& archive)
{
    std::unique_ptr<ScriptItem> item;
    archive.in(item);
    auto* binding = dynamic_cast<TemplateBinding*>(item.get());
    if (!binding || binding->getSourceFile().empty())
        return item;
    const std::wstring path = binding->resolvePath({});
    std::error_code error;
    // With the error code a missing file does not throw here but counts as not regular, and so
    // ends in the exception below.
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error))
        throw MissingTemplateException(path);
    return binding->load();
}
} // namespace

std::vector<std::uint8_t> writeScriptItems(const std::vector<ScriptItem*>& items)
{
    CByteArrayStream stream;
    {
        CXArchive archive(stream, ArchiveMode::Store);
        // An empty list has no item to take the document from; it gives a payload with count 0.
        archive.setDocument(items.empty() ? nullptr : items.front()->getDocument());
        archive.out(L"count", static_cast<std::int32_t>(items.size()));
        for (ScriptItem* item : items)
            item->out_ex(archive);
        archive.close();
    }
    return stream.GetBytes();
}

std::vector<std::unique_ptr<ScriptItem>> readScriptItems(
    ScriptDocument& document, const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::unique_ptr<ScriptItem>> items;
    try {
        CByteArrayStream stream { std::vector<std::uint8_t>(bytes) };
        CXArchive archive(stream, ArchiveMode::Load);
        archive.setDocument(&document);
        // Set before the first item is read, so that pasted copies do not share ids with their
        // originals.
        archive.setForceNewIds(true);
        std::int32_t count = 0;
        archive.in(L"count", count);
        // A payload of 10 bytes can hold at most 10 / 2 = 5 items, so a count of 6 is refused
        // before the loop starts.
        if (count < 0 || static_cast<std::size_t>(count) > bytes.size() / MIN_ITEM_BYTES)
            throw GenericException(format(
                L"the payload claims %d items in %d bytes", static_cast<long>(count), static_cast<long>(bytes.size())));
        for (std::int32_t i = 0; i < count; ++i) {
            std::unique_ptr<ScriptItem> item = readItem(archive);
            if (!item)
                throw GenericException(format(L"item %d of the payload is empty", static_cast<long>(i)));
            items.push_back(std::move(item));
        }
        return items;
    } catch (const std::exception& error) {
        logWarn(scriptitemdata::log, L"Refused %s data of %d bytes: %s", SCRIPT_ITEM_FORMAT,
            static_cast<long>(bytes.size()), fromUtf8(error.what()));
    } catch (...) {
        logWarn(scriptitemdata::log, L"Refused %s data of %d bytes: unknown error", SCRIPT_ITEM_FORMAT,
            static_cast<long>(bytes.size()));
    }
    // Items read before the failure are destroyed with the local vector.
    return {};
}

} // namespace ostrel
