/*
 * Keeps the installed clipboard in a plain pointer without locking; a later install replaces the
 * earlier one.
 */
#include "app/items/capture/ImageClipboard.h"

namespace ostrel {

namespace {
ImageClipboard* s_clipboard = nullptr;
}

ImageClipboard* ImageClipboard::instance() { return s_clipboard; }
void ImageClipboard::install(ImageClipboard* clipboard) { s_clipboard = clipboard; }

} // namespace ostrel
