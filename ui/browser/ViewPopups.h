#pragma once
// The popup views one browser view's page opened: each is in the document's browser list (as its
// active browser) while its window is open, reports its completions to the document while scripts
// play, and once closed waits for a tick of its opener when nothing of it is on the stack any more
// to be destroyed. The opening view owns it. GUI thread only.

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

namespace ostrel {

class CBrowserView;
class ScriptDocument;

class ViewPopups {
public:
    ViewPopups();
    ViewPopups(const ViewPopups&) = delete;
    ViewPopups& operator=(const ViewPopups&) = delete;
    ~ViewPopups();

    // Takes a popup that the page opened, bound to `document` when there is one.
    CBrowserView& add(std::unique_ptr<CBrowserView> popup, ScriptDocument* document);
    // A popup whose window closed leaves the document's list and no longer ticks; it is destroyed
    // by a later reap. False when it is none of these popups.
    bool close(CBrowserView& popup);
    // Destroys the closed popups that may go: those of which nothing is on the stack.
    void reap();
    // Whether a popup (open or closed) is inside its own tick, a call, its attachment or a
    // message box.
    [[nodiscard]] bool isOnStack() const;
    // The popups still open.
    [[nodiscard]] std::vector<CBrowserView*> list() const;
    // Destroys them all, the open ones leaving `document`'s list first.
    void clear(ScriptDocument* document);

private:
    struct Popup {
        std::unique_ptr<CBrowserView> view;
        boost::signals2::scoped_connection completion; // its completions, to the document
    };

    std::vector<Popup> m_open;
    std::vector<Popup> m_closed; // destroyed on a later tick of the opener
};

} // namespace ostrel
