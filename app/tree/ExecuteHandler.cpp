/*
 * Takes the node's label and image from the script item at each request, so a renamed item shows
 * its new name without updateLabel() and the constructor need not prepare a label.
 */
#include "app/tree/ExecuteHandler.h"

#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerRegistry.h"
#include "core/browser/Execute.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(Execute, ExecuteHandler)

ExecuteHandler::ExecuteHandler(HandlerFactory& factory, Execute& execute)
    : ItemHandler(factory, execute, DESCRIPTION)
    , m_execute(execute)
{
}

int ExecuteHandler::getImageIndex()
{
    const std::uint32_t image = m_execute.getImageId();
    return image == Execute::NO_IMAGE ? DESCRIPTION.image : static_cast<int>(image);
}

const std::wstring& ExecuteHandler::getLabel()
{
    m_label = m_execute.getName();
    return m_label;
}

} // namespace ostrel
