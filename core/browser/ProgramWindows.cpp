/*
 * Holds the installed finder in one process-wide atomic pointer, so threads can ask while another
 * installs or removes it.
 */
#include "core/browser/ProgramWindows.h"

#include <atomic>

namespace ostrel {

namespace {
std::atomic<ProgramWindows*> s_programWindows { nullptr };
} // namespace

ProgramWindows* ProgramWindows::instance() { return s_programWindows.load(); }

void ProgramWindows::install(ProgramWindows* windows) { s_programWindows.store(windows); }

} // namespace ostrel
