#pragma once
// The source monitors of the program's document: for each item, the checker that plays it again
// when one of its files changes, and the finder of the local files behind URLs. The document owns
// one and delegates its source-monitoring operations here. Runs on the document's thread.

#include "app/tree/HandlerHost.h"

#include <map>
#include <memory>
#include <string>

namespace ostrel {

class Playable;
class PlayDocument;
class SourceFinder;
class SourceUpdateChecker;

class SourceMonitors {
public:
    explicit SourceMonitors(PlayDocument& document);
    SourceMonitors(const SourceMonitors&) = delete;
    SourceMonitors& operator=(const SourceMonitors&) = delete;
    ~SourceMonitors();

    // Not owned; none: no URL finds a file. It must outlive the document or be unset first.
    void setFinder(SourceFinder* finder) { m_finder = finder; }
    // The local file behind the URL for the item, looked up without asking the user or
    // remembering it; empty when none is found.
    [[nodiscard]] std::wstring findSourceFile(Playable& item, const std::wstring& url);
    // Watches the file at `location` for the item (with FindSource::Yes a URL whose file is looked up
    // first, asking the user when needed and remembering it for items other than steps); a second
    // file adds to the item's checker. Nothing is watched when no file is found. The views are
    // updated in any case.
    void monitor(Playable& item, const std::wstring& location, FindSource find);
    // Ends the item's checker when it has one; the views are updated in any case.
    void stop(long id);
    [[nodiscard]] bool isMonitored(long id) const { return m_checkers.contains(id); }
    // The item's checker, or null.
    [[nodiscard]] const SourceUpdateChecker* get(long id) const;
    void clear();

private:
    PlayDocument& m_document;
    SourceFinder* m_finder = nullptr;
    // Item id -> its checker; each checker listens to tickSignal until it goes.
    std::map<long, std::unique_ptr<SourceUpdateChecker>> m_checkers;
};

} // namespace ostrel
