#pragma once
// While the document records: a popup window that closes (by its page, by the tester or by the
// program) becomes a window control item at the end of the recording step, closing the window of
// that name when it has one, else the active window. Thread: the document's (the UI thread for
// recording).

#include <string>

namespace ostrel {

class ScriptDocument;

// Nothing while the document's engine does not record or there is no recording step. The
// document must implement RecordingHost for anything to be recorded.
void recordPopupClosed(ScriptDocument& document, const std::wstring& windowName);

} // namespace ostrel
