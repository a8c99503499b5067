/*
 * Keeps the installed chart painter in an atomic pointer, so a playing thread can read it during
 * an install.
 */
#include "app/items/capture/ChartPictures.h"

#include <atomic>

namespace ostrel {

namespace {
std::atomic<ChartPictures*> s_pictures { nullptr };
}

ChartPictures* ChartPictures::instance() { return s_pictures.load(); }
void ChartPictures::install(ChartPictures* pictures) { s_pictures.store(pictures); }

} // namespace ostrel
