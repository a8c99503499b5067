#pragma once
// While the document records: a message box a page raised becomes a message-box item (answered
// OK) at the end of the recording step, and a copy of it joins the browse's messages. The tester
// still answers the box itself. Thread: the document's (the UI thread for recording).

namespace ostrel {

class BrowseContext;
class ScriptDocument;
struct PageMessageBox;

// Nothing while the document's engine does not record or there is no recording step. The
// document must implement RecordingHost for anything to be recorded.
void recordMessageBox(ScriptDocument& document, BrowseContext* context, const PageMessageBox& box);

} // namespace ostrel
