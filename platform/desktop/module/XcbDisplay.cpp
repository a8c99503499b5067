/*
 * Works the windows, keyboard and pointer of one X display over a single xcb connection, and hands
 * this out as a table with one function. openDisplay connects, finds the root window and interns
 * the atoms that the methods then rely on. Questions send a request, wait for its answer and hold
 * it in a Reply; a null answer becomes an empty, zero or false result. Commands, which have no
 * answer of their own, end in sync(), so the server has handled them before the caller goes on.
 */
#include "platform/desktop/DesktopModule.h"

#include "base/Logging.h"
#include "base/Text.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

namespace ostrel::desktop {

namespace {

log4cpp::Category& xcbDisplayLog = logCategory("DesktopDisplay");

// Frees what xcb hands out with malloc.
template <typename T> struct Reply {
    // Null when the request failed or the connection broke. Test the object before using ->, which
    // does not check.
    T* value = nullptr;
    explicit Reply(T* reply)
        : value(reply)
    {
    }
    // A copy would free the same reply twice.
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply() { std::free(value); }
    explicit operator bool() const { return value != nullptr; }
    T* operator->() const { return value; }
};

// Widens each byte to the code point of the same number, which is what Latin-1 means. The cast
// through unsigned char matters where char is signed: byte 0xE9 must give U+00E9, not a negative
// value stretched to the width of wchar_t.
std::wstring latin1(std::string_view bytes)
{
    std::wstring text;
    for (const char c : bytes)
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// The display over one xcb connection.
struct XcbDisplay final : DisplayConnection {
    // Owned: openDisplay sets it and the destructor disconnects it.
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    // The server's numbers for these names. openDisplay asks for them once; XCB_ATOM_NONE stands
    // where that failed.
    xcb_atom_t netWmName = 0, utf8String = 0, netActiveWindow = 0, netClientList = 0, wmProtocols = 0,
               wmDeleteWindow = 0, netCloseWindow = 0;
    // The keyboard mapping, read on first use.
    std::vector<xcb_keysym_t> keysyms;
    std::uint8_t minKeycode = 0;
    std::uint8_t keysymsPerKeycode = 0;

    ~XcbDisplay() override
    {
        // Also runs when openDisplay gives up halfway, since a connection in an error state still
        // has to be given back.
        if (connection)
            xcb_disconnect(connection);
    }

    xcb_atom_t atom(const char* name)
    {
        // The 0 has the server create the name if no program has used it yet.
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
    }

    // The property's bytes, empty when the window has none of that type (any type for ANY).
    std::string property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        // xcb counts this length in units of four bytes, so 4096 reads at most 16384 bytes of the
        // value.
        Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 4096), nullptr));
        // Format 0 means that the window has no such property. A property of another type does
        // have a format but comes without bytes, so it ends as an empty string below.
        if (!reply || reply->format == 0)
            return {};
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply.value));
        return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.value)));
    }

    // Reads a property that lists window ids of four bytes each: 12 bytes give three ids, a
    // missing property gives none.
    std::vector<xcb_window_t> windows(xcb_window_t window, xcb_atom_t name)
    {
        const std::string bytes = property(window, name, XCB_ATOM_WINDOW);
        std::vector<xcb_window_t> ids(bytes.size() / sizeof(xcb_window_t));
        if (!ids.empty()) // no property: no buffer to copy into, and memcpy takes no null pointer
            std::memcpy(ids.data(), bytes.data(), ids.size() * sizeof(xcb_window_t));
        return ids;
    }

    // Each property is read in a round trip of its own, so the window may vanish in between; the
    // fields read after that stay empty.
    DesktopWindow describe(xcb_window_t window)
    {
        DesktopWindow described { window, {}, {}, {} };
        const std::string utf8 = property(window, netWmName, utf8String);
        described.title = utf8.empty() ? latin1(property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING)) : fromUtf8(utf8);
        const std::string wmClass = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        // WM_CLASS holds two strings, each ended by a zero byte: "xterm", 0, "XTerm", 0 gives the
        // instance xterm and the windowClass XTerm. Without a zero byte both stay empty.
        const std::size_t split = wmClass.find('\0');
        if (split != std::string::npos) {
            described.instance = latin1(std::string_view(wmClass).substr(0, split));
            std::string_view rest = std::string_view(wmClass).substr(split + 1);
            described.windowClass = latin1(rest.substr(0, rest.find('\0')));
        }
        return described;
    }

    // The direct children, bottom of the stack first as the server lists them; none when the
    // window is gone.
    std::vector<xcb_window_t> children(xcb_window_t window)
    {
        Reply<xcb_query_tree_reply_t> reply(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!reply)
            return {};
        const xcb_window_t* first = xcb_query_tree_children(reply.value);
        return { first, first + xcb_query_tree_children_length(reply.value) };
    }

    // XCB_WINDOW_NONE for the root, which has no parent, and for a window that is gone, so a climb
    // ends in both cases.
    xcb_window_t parent(xcb_window_t window)
    {
        Reply<xcb_query_tree_reply_t> reply(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        return reply ? reply->parent : xcb_window_t { XCB_WINDOW_NONE };
    }

    // Viewable asks more than mapped: the window's ancestors must be mapped too.
    bool isViewable(xcb_window_t window)
    {
        Reply<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // Puts a request about the window to the window manager. The event goes to the root with the
    // two substructure masks because that is where a manager listens; sent to the window itself,
    // it would reach the program that owns the window instead.
    void sendToRoot(xcb_window_t window, xcb_atom_t type, std::uint32_t first)
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        event.data.data32[0] = first; // the source: a pager, whose requests the manager follows
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&event));
    }

    // Looks the keysym up in a table that has keysymsPerKeycode entries for each keycode. With
    // minKeycode 8 and 7 entries a key, index 210 is column 0 of keycode 8 + 210 / 7 = 38, and
    // index 211 is the shifted column of the same key.
    std::optional<xcb_keycode_t> keycodeOf(xcb_keysym_t keysym)
    {
        if (keysyms.empty()) {
            const xcb_setup_t* setup = xcb_get_setup(connection);
            minKeycode = setup->min_keycode;
            // X keycodes lie between 8 and 255, so the count is at most 248 and fits the byte.
            const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
            Reply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
                connection, xcb_get_keyboard_mapping(connection, minKeycode, count), nullptr));
            // keysyms stays empty, so the next call asks the server again.
            if (!reply)
                return std::nullopt;
            keysymsPerKeycode = reply->keysyms_per_keycode;
            const xcb_keysym_t* first = xcb_get_keyboard_mapping_keysyms(reply.value);
            keysyms.assign(first, first + xcb_get_keyboard_mapping_keysyms_length(reply.value));
        }
        if (keysymsPerKeycode == 0)
            return std::nullopt;
        // The unshifted column first: the sender presses Shift itself where a character needs it.
        for (std::size_t column = 0; column < std::min<std::size_t>(2, keysymsPerKeycode); ++column)
            for (std::size_t index = column; index < keysyms.size(); index += keysymsPerKeycode)
                if (keysyms[index] == keysym)
                    return static_cast<xcb_keycode_t>(minKeycode + index / keysymsPerKeycode);
        // A keysym found only in a later column also counts as missing, because Shift alone does
        // not reach it.
        return std::nullopt;
    }
    std::vector<DesktopWindow> topLevelWindows() override;
    std::vector<DesktopWindow> descendants(WindowId window) override;
    std::optional<DesktopWindow> findWindow(const std::wstring& titleOrClass) override;
    std::optional<DesktopWindow> focusedWindow() override;
    void activate(WindowId window) override;
    void close(WindowId window) override;
    bool sendKey(std::uint32_t keysym, bool press) override;
    std::optional<DesktopPoint> toScreen(WindowId window, DesktopPoint point) override;
    std::optional<DesktopPoint> windowSize(WindowId window) override;
    void resize(WindowId window, DesktopPoint size) override;
    std::optional<DesktopPoint> pointer() override;
    void movePointer(DesktopPoint screen) override;
    void sendButton(std::uint8_t button, bool press) override;
    void sync() override;
};

namespace {

std::unique_ptr<DisplayConnection> openDisplay()
{
    // xcb_connect reads DISPLAY itself; it is read here to stop early when unset or empty, and to
    // name it in the log.
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return nullptr;
    auto impl = std::make_unique<XcbDisplay>();
    int screenNumber = 0;
    // Null: the display of $DISPLAY, the one this program shows its own windows on.
    impl->connection = xcb_connect(nullptr, &screenNumber);
    // On failure xcb_connect gives a connection in an error state, not null, so this test is the
    // one that counts.
    if (xcb_connection_has_error(impl->connection)) {
        logWarn(xcbDisplayLog, L"The display %s cannot be opened", fromUtf8(name));
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(impl->connection));
    // For DISPLAY :0.1 screenNumber is 1 and the loop takes one step. rem counts the screens left,
    // so a number past the last screen ends with rem at 0 and gives null.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return nullptr;
    impl->root = screens.data->root;
    impl->netWmName = impl->atom("_NET_WM_NAME");
    impl->utf8String = impl->atom("UTF8_STRING");
    impl->netActiveWindow = impl->atom("_NET_ACTIVE_WINDOW");
    impl->netClientList = impl->atom("_NET_CLIENT_LIST");
    impl->wmProtocols = impl->atom("WM_PROTOCOLS");
    impl->wmDeleteWindow = impl->atom("WM_DELETE_WINDOW");
    impl->netCloseWindow = impl->atom("_NET_CLOSE_WINDOW");
    return impl;
}

// Has static storage because the module's entry hands out its address, which must outlive the
// call.
constexpr DesktopFunctions FUNCTIONS { &openDisplay };

} // namespace

// Keeps the order of the list the ids came from. An id can go stale before it is asked about;
// isViewable is then false and the window is dropped.
std::vector<DesktopWindow> XcbDisplay::topLevelWindows()
{
    std::vector<xcb_window_t> ids = windows(root, netClientList);
    if (ids.empty())
        ids = children(root);
    std::vector<DesktopWindow> found;
    for (const xcb_window_t id : ids) {
        if (!isViewable(id))
            continue;
        DesktopWindow window = describe(id);
        if (!window.title.empty() || !window.windowClass.empty())
            found.push_back(std::move(window));
    }
    return found;
}

// Walks the tree depth first, so a window comes before those below it; the starting window is not
// in the result. Each window found costs three or four round trips, so a large tree takes time.
std::vector<DesktopWindow> XcbDisplay::descendants(WindowId window)
{
    std::vector<DesktopWindow> found;
    // A std::function because the walk has to call itself by name. Its parameter hides the member
    // function parent().
    const std::function<void(xcb_window_t)> walk = [&](xcb_window_t parent) {
        for (const xcb_window_t child : children(parent)) {
            found.push_back(describe(child));
            walk(child);
        }
    };
    walk(window);
    return found;
}

// Goes through the list twice so that a title wins over a class wherever it stands: if the first
// window has the class Editor and the third the title Editor, the third is returned. Both
// comparisons are exact, including case.
std::optional<DesktopWindow> XcbDisplay::findWindow(const std::wstring& titleOrClass)
{
    const std::vector<DesktopWindow> windows = topLevelWindows();
    for (const DesktopWindow& window : windows)
        if (window.title == titleOrClass)
            return window;
    for (const DesktopWindow& window : windows)
        if (window.windowClass == titleOrClass || window.instance == titleOrClass)
            return window;
    return std::nullopt;
}

std::optional<DesktopWindow> XcbDisplay::focusedWindow()
{
    // The manager keeps this property on the root. When it is missing or holds XCB_WINDOW_NONE,
    // the server's input focus decides.
    const std::vector<xcb_window_t> active = windows(root, netActiveWindow);
    xcb_window_t window = active.empty() ? xcb_window_t { XCB_WINDOW_NONE } : active.front();
    if (window == XCB_WINDOW_NONE) {
        Reply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        // None and pointer root are special focus values, not windows, and must not be described
        // as such.
        if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT
            || focus->focus == root)
            return std::nullopt;
        // Up to the child of the root that holds the focused window.
        window = focus->focus;
        // The focus often sits on an inner window without a title of its own. The climb stops
        // below the root, or at the last window known if one vanishes on the way.
        for (xcb_window_t above = parent(window); above != XCB_WINDOW_NONE && above != root; above = parent(window))
            window = above;
    }
    return describe(window);
}

// Asks the manager first, then raises and focuses the window directly, which also serves a display
// without a manager. XCB_INPUT_FOCUS_PARENT passes the focus to the parent should the window stop
// being viewable.
void XcbDisplay::activate(WindowId window)
{
    sendToRoot(window, netActiveWindow, 2);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    sync();
}

// Looks for WM_DELETE_WINDOW among the protocols the window offers, which decides who is asked:
// the owning program, or the window manager.
void XcbDisplay::close(WindowId window)
{
    const std::string protocols = property(window, wmProtocols, XCB_ATOM_ATOM);
    bool deletable = false;
    for (std::size_t at = 0; at + sizeof(xcb_atom_t) <= protocols.size(); at += sizeof(xcb_atom_t)) {
        xcb_atom_t protocol = 0;
        // Copied out, not read through a cast pointer, since the string's bytes need not be
        // aligned for an atom.
        std::memcpy(&protocol, protocols.data() + at, sizeof(protocol));
        deletable = deletable || protocol == wmDeleteWindow;
    }
    if (!deletable) {
        sendToRoot(window, netCloseWindow, 2);
        sync();
        return;
    }
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = wmProtocols;
    event.data.data32[0] = wmDeleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    sync();
}

// Sends one half of a keystroke: the key stays down until a second call with press false.
// XCB_CURRENT_TIME is 0, which XTest takes as no delay.
bool XcbDisplay::sendKey(std::uint32_t keysym, bool press)
{
    const std::optional<xcb_keycode_t> keycode = keycodeOf(keysym);
    if (!keycode)
        return false;
    xcb_test_fake_input(
        connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, *keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    sync();
    return true;
}

// The protocol carries coordinates in 16 bits, so the point must lie within -32768 to 32767.
std::optional<DesktopPoint> XcbDisplay::toScreen(WindowId window, DesktopPoint point)
{
    Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(connection,
        xcb_translate_coordinates(
            connection, window, root, static_cast<std::int16_t>(point.x), static_cast<std::int16_t>(point.y)),
        nullptr));
    if (!reply)
        return std::nullopt;
    return DesktopPoint { reply->dst_x, reply->dst_y };
}

// The size inside the border, the same measure that resize() sets.
std::optional<DesktopPoint> XcbDisplay::windowSize(WindowId window)
{
    Reply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!reply)
        return std::nullopt;
    return DesktopPoint { reply->width, reply->height };
}

void XcbDisplay::resize(WindowId window, DesktopPoint size)
{
    // X refuses a width or height of 0, and a negative number would turn into a huge unsigned one,
    // so { 0, -5 } becomes 1 by 1. The values must follow the order of the mask bits, width before
    // height.
    const std::uint32_t values[]
        = { static_cast<std::uint32_t>(std::max(1, size.x)), static_cast<std::uint32_t>(std::max(1, size.y)) };
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    sync();
}

std::optional<DesktopPoint> XcbDisplay::pointer()
{
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
    if (!reply)
        return std::nullopt;
    return DesktopPoint { reply->root_x, reply->root_y };
}

void XcbDisplay::movePointer(DesktopPoint screen)
{
    // The detail 0 makes the coordinates absolute on the given root; 1 would make them a step from
    // the current place.
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(screen.x),
        static_cast<std::int16_t>(screen.y), 0);
    sync();
}

// As with sendKey, a click takes two calls, and the button stays down in between.
void XcbDisplay::sendButton(std::uint8_t button, bool press)
{
    xcb_test_fake_input(
        connection, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    sync();
}

// Asks a question whose answer is thrown away. Waiting for it flushes the requests queued so far,
// and as the server handles a connection's requests in order, the answer shows that the earlier
// ones have been processed. Without it a command could sit in xcb's output buffer.
void XcbDisplay::sync()
{
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace ostrel::desktop

// The module's one entry (DesktopModule.h).
extern "C" [[gnu::visibility("default")]] const void* ostrelDesktopFunctions() { return &ostrel::desktop::FUNCTIONS; }
