// Writes the script that bench/browser_replay.sh plays with `ostrun -e MSHTML`: the wiki session
// of bench/WikiSession.h against bench/browser_replay_site.py. The site is the variable ${site}.
// Usage: bench_browser_replay <script.ox>. Its own main: nothing here is a Google benchmark.
#include "bench/WikiSession.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <script.ox>\n", argv[0]);
        return 1;
    }
    if (!ostrel::bench::writeWikiSession(std::filesystem::path(argv[1]))) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
