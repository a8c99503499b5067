#pragma once
// The private folders of a program of ours (the results socket's, the headless browser's profile
// and downloads) outlive neither a SIGTERM nor, past the next start, a kill.

namespace ostrel {

// Catches SIGTERM so it removes this process's folders and ends its headless browsers, then
// removes the folders this user's processes left when they were killed. Called first thing.
void prepareFolderCleanup();

} // namespace ostrel
