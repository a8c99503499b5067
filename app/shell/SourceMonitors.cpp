#include "app/shell/SourceMonitors.h"

#include "app/shell/DocumentHints.h"
#include "app/shell/SourceFinder.h"
#include "app/shell/SourceUpdateChecker.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/Playable.h"
#include "core/engine/Step.h"

namespace ostrel {

namespace {
// The item whose remembered file the finder may use and replace. A step's source location is its
// list of dependencies, not the file of one page: the finder must neither take it for the answer,
// nor clear it as a file gone missing, nor remember a page's file in it.
Playable* sourceOwner(Playable& item) { return dynamic_cast<Step*>(&item) ? nullptr : &item; }
} // namespace

SourceMonitors::SourceMonitors(PlayDocument& document)
    : m_document(document)
{
}

SourceMonitors::~SourceMonitors() = default;

std::wstring SourceMonitors::findSourceFile(Playable& item, const std::wstring& url)
{
    return m_finder ? m_finder->find(sourceOwner(item), url, SourceFinder::Remember::No, SourceFinder::Interactive::No)
                    : std::wstring();
}

void SourceMonitors::monitor(Playable& item, const std::wstring& location, FindSource find)
{
    std::wstring path = location;
    if (find == FindSource::Yes) {
        Playable* owner = sourceOwner(item);
        path = m_finder ? m_finder->find(owner, location,
                   owner ? SourceFinder::Remember::Yes : SourceFinder::Remember::No, SourceFinder::Interactive::Yes)
                        : std::wstring();
    }
    if (!path.empty()) {
        if (const auto checker = m_checkers.find(item.getId()); checker != m_checkers.end())
            checker->second->addPath(path);
        else
            m_checkers.emplace(
                item.getId(), std::make_unique<SourceUpdateChecker>(m_document, *this, item.getId(), path));
    }
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
}

void SourceMonitors::stop(long id)
{
    m_checkers.erase(id);
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
}

const SourceUpdateChecker* SourceMonitors::get(long id) const
{
    const auto checker = m_checkers.find(id);
    return checker == m_checkers.end() ? nullptr : checker->second.get();
}

void SourceMonitors::clear() { m_checkers.clear(); }

} // namespace ostrel
