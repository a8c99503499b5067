/*
 * Judges a recorded page event by the attributes of its element: whether they give something to
 * recognize it by, and whether it is a button. It also stamps the event with its creation time and
 * renders it as text.
 */
#include "core/browser/BrowseEvent.h"

#include "base/Logging.h"
#include "base/MsTimer.h"

#include <algorithm>
#include <cwctype>

namespace ostrel {

log4cpp::Category& BrowseEvent::log = logCategory("BrowseEvent");

namespace {
bool isImageTag(const std::wstring& tag)
{
    return tag.size() == 3 && std::towupper(static_cast<wint_t>(tag[0])) == L'I'
        && std::towupper(static_cast<wint_t>(tag[1])) == L'M' && std::towupper(static_cast<wint_t>(tag[2])) == L'G';
}
} // namespace

BrowseEvent::BrowseEvent()
    : timeMs(static_cast<std::int32_t>(MsTimer().absoluteMs()))
{
}

BrowseEvent::~BrowseEvent() = default;

bool BrowseEvent::isIdentifiable() const
{
    // Climbs from the element through its parents, so an image without attributes inside a link
    // with an id still counts as identifiable.
    for (const BrowseEvent* event = this; event; event = event->parent.get()) {
        if (!event->id.empty() || !event->name.empty() || !event->innerText.empty() || !event->title.empty()
            || !event->alt.empty() || !event->value.empty())
            return true;
        // A source address counts only on an image; on other tags it is ignored.
        if (!event->src.empty() && isImageTag(event->tag))
            return true;
    }
    return false;
}

bool BrowseEvent::isButton() const
{
    // Tag and type are compared exactly, capitals for the tag and lower case for the type.
    if (tag == L"BUTTON")
        return true;
    if (tag != L"INPUT")
        return false;
    return type == L"button" || type == L"submit" || type == L"image";
}

std::wstring BrowseEvent::toString() const
{
    std::wstring text = L"event=" + eventType + L"tag=" + tag;
    const std::pair<const wchar_t*, const std::wstring*> parts[] = {
        { L" id=", &id },
        { L" name=", &name },
        { L" title=", &title },
        { L" alt=", &alt },
        { L" type=", &type },
        { L" value=", &value },
        { L" innerText=", &innerText },
    };
    // Empty attributes are left out.
    for (const auto& [label, field] : parts)
        if (!field->empty())
            text += label + *field;
    return text;
}

} // namespace ostrel
