#pragma once
// The tree node of a RecordingRequest placeholder: red, with its URL and the progress of the
// browse in the label, two commands to cancel or complete the request by hand, and the completion
// of a browse to a "javascript:" URL, which loads nothing and so never reports completion.

#include "app/tree/ItemHandler.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <string>

namespace ostrel {

class BrowseContext;
class RecordingRequest;

class LoadingRequestHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION { .menuId = itemmenus::LOADING_REQUEST, .image = 16 };
    static constexpr unsigned COMMAND_CANCEL = 32787;
    static constexpr unsigned COMMAND_COMPLETE = 32821;
    // Makes the browser view force the completion of its current browse.
    static constexpr long HINT_FORCE_COMPLETION = 16;
    static constexpr long HINT_REMOVED = 8;
    // A "javascript:" browse counts as complete after this long.
    static constexpr long JAVASCRIPT_COMPLETION_MS = 2000;

    LoadingRequestHandler(HandlerFactory& factory, RecordingRequest& placeholder);
    ~LoadingRequestHandler() override;

    [[nodiscard]] Colour getTextColor() override { return RECORDING_RED; }
    // Cancel removes every placeholder of the script; Complete asks the view to force completion.
    bool onCommand(unsigned command) override;
    // A placeholder cannot be deleted from the tree.
    bool deleteItem(TreeCtrl& ctrl, bool withUndo) override;

    void onNavigationComplete(const std::shared_ptr<BrowseContext>& context);
    void onDocumentComplete(const std::shared_ptr<BrowseContext>& context);
    void onTick();

private:
    RecordingRequest& m_placeholder;
    std::wstring m_protocol;
    long m_startMs;
    boost::signals2::scoped_connection m_documentComplete;
    boost::signals2::scoped_connection m_navigationComplete;
    boost::signals2::scoped_connection m_tick;
};

// Removes every RecordingRequest from the document's script (the cancel command).
void removeRecordingRequests(ScriptDocument& document);

} // namespace ostrel
