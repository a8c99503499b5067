/*
 * Presents a script item in the tree, with the script's label as its text, or the engine name
 * while that label is empty. The image is chosen by engine name, with the base class's image when
 * there is none.
 */
#include "app/items/scripthost/WSHItemHandler.h"

#include "app/items/scripthost/WSHItem.h"
#include "app/tree/HandlerRegistry.h"
#include "app/tree/ToolImages.h"
#include "base/Logging.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(WSHItem, WSHItemHandler)

WSHItemHandler::WSHItemHandler(HandlerFactory& factory, WSHItem& item)
    : ItemHandler(factory, item, DESCRIPTION)
    , m_item(item)
{
    updateLabel();
}

void WSHItemHandler::updateLabel()
{
    const std::wstring& label = m_item.getLabel();
    m_label = label.empty() ? m_item.getScriptEngineName() : label;
}

int WSHItemHandler::getImageIndex()
{
    const std::filesystem::path image = ToolImages::scriptToolImage(m_item.getScriptEngineName());
    if (image.empty())
        return ItemHandler::getImageIndex();
    // An index already known is answered at once, so the log line below appears only when the
    // image has yet to be loaded.
    if (const std::optional<int> known = ToolImages::knownIndexOf(image))
        return *known;
    static log4cpp::Category& log = logCategory("WSHItemHandler");
    logInfo(log, L"Attempting to load image for item %d:  %s", getItemId(), image.wstring());
    return ToolImages::indexOf(image);
}

} // namespace ostrel
