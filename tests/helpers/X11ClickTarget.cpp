// A small X11 program for the click items' tests: a white top-level window with the title given,
// 300 x 200 at (10, 10). Each press and release of a mouse button in it is written to the file
// given, one line each, "press|release BUTTON X Y" in the window's own coordinates; the file is
// rewritten whole after every event. It runs until killed. Usage: ostrel_x11_click_target TITLE FILE
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void setTitle(xcb_connection_t* connection, xcb_window_t window, const std::string& title)
{
    const char* name = "_NET_WM_NAME";
    xcb_intern_atom_reply_t* netWmName = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const char* utf8 = "UTF8_STRING";
    xcb_intern_atom_reply_t* utf8String = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(utf8)), utf8), nullptr);
    const auto length = static_cast<std::uint32_t>(title.size());
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, length, title.data());
    if (netWmName && utf8String)
        xcb_change_property(
            connection, XCB_PROP_MODE_REPLACE, window, netWmName->atom, utf8String->atom, 8, length, title.data());
    std::free(netWmName);
    std::free(utf8String);
}

void write(const std::string& path, const std::string& text)
{
    std::ofstream out(path + ".tmp", std::ios::trunc);
    out << text;
    out.close();
    std::rename((path + ".tmp").c_str(), path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const std::string file = argv[2];
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 3;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t values[] = { screen->white_pixel, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE };
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 300, 200, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    setTitle(connection, window, argv[1]);
    xcb_map_window(connection, window);
    xcb_flush(connection);

    std::string events;
    write(file, events);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const int type = event->response_type & 0x7F;
        if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
            // Press and release events share their layout.
            const auto* button = reinterpret_cast<xcb_button_press_event_t*>(event);
            events += (type == XCB_BUTTON_PRESS ? "press " : "release ") + std::to_string(button->detail) + " "
                + std::to_string(button->event_x) + " " + std::to_string(button->event_y) + "\n";
            write(file, events);
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
