#pragma once
// The browser host's recording part for the embedded view: feeds the view's requests, its
// completion, its page hooks' reports (forms, mouse presses, "javascript:" links) and its clicks
// to a PageRecorder, which turns them into the document's recording signals as it does for the
// off-screen engine. The windows the view's page opens (and theirs) are followed the same way,
// each by a recorder of its own from the moment it opens until it is destroyed, so a recording
// that starts while popups are open takes them in too; the first request of a popup names its
// window. Does nothing while the document's engine is not recording.
//
// GUI thread only. Ends its connections when it goes.

#include "app/browserhost/PageRecorder.h"

#include <boost/signals2/connection.hpp>

#include <map>
#include <memory>

class QObject;

namespace ostrel {

class CBrowserView;
class PlayDocument;

class ViewRecorder {
public:
    // The document must implement RecordingHost; both must outlive the recorder.
    ViewRecorder(PlayDocument& document, CBrowserView& view);
    ViewRecorder(const ViewRecorder&) = delete;
    ViewRecorder& operator=(const ViewRecorder&) = delete;
    ~ViewRecorder();

    // The target a popup's first request names: the window's name, or "_blank" for a window
    // without one (the request then opens a new window again instead of loading in the active
    // one). Reads the page; "_blank" when it cannot.
    [[nodiscard]] static std::wstring windowTargetOf(CBrowserView& popup);
    // The address the popup's page came from (document.referrer); empty when it cannot be read.
    [[nodiscard]] static std::wstring refererOf(CBrowserView& popup);

private:
    enum class Window { Own, OpenedByPage };
    ViewRecorder(PlayDocument& document, CBrowserView& view, Window window);
    [[nodiscard]] bool isRecording() const;
    void onPopupOpened(CBrowserView& popup);
    void followUnseenFirstPage(CBrowserView& popup);

    PlayDocument& m_document;
    PageRecorder m_recorder;
    std::map<CBrowserView*, std::unique_ptr<ViewRecorder>> m_popups;
    std::unique_ptr<QObject> m_receiver; // scope of the Qt connections to the view and its popups
    boost::signals2::scoped_connection m_started;
    boost::signals2::scoped_connection m_finished;
    boost::signals2::scoped_connection m_complete;
    boost::signals2::scoped_connection m_reports;
    boost::signals2::scoped_connection m_passive;
    boost::signals2::scoped_connection m_messageBoxes;
    // A popup's: its first page loads unseen until its session attaches.
    boost::signals2::scoped_connection m_attached;
    boost::signals2::scoped_connection m_unseenLoad;
};

} // namespace ostrel
