#pragma once
// Lets the playback engine read and write the browses of this program's browsers (the engine sees
// BrowseContext only through BrowseContextHooks). Called once at start-up, before play.

namespace ostrel::BrowseHooks {

void install();

} // namespace ostrel::BrowseHooks
