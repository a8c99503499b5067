// A small X11 program for the desktop tests: a top-level window with the title and class given,
// holding a child window titled "Text Field". What is typed into it (ASCII, Return as a line
// feed) is written to the file given, whole, after every key; "focus" is written to the file's
// ".focus" companion when the window gets the focus, and the program ends writing "closed" to the
// ".closed" companion when asked to close. Usage: ostrel_x11_key_target TITLE CLASS FILE
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return value;
}

void setText(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, const std::string& text)
{
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, window, name, type, 8, static_cast<std::uint32_t>(text.size()), text.data());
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
    if (argc != 4)
        return 2;
    const std::string title = argv[1];
    const std::string windowClass = argv[2];
    const std::string file = argv[3];
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 3;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK;
    const std::uint32_t values[] = { screen->white_pixel,
        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY };
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 300, 120, 1,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, values);
    setText(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
    setText(connection, window, atom(connection, "_NET_WM_NAME"), atom(connection, "UTF8_STRING"), title);
    const std::string classes = windowClass + '\0' + windowClass + '\0';
    setText(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, classes);
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(connection, "WM_DELETE_WINDOW");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
    const xcb_window_t field = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, field, window, 10, 10, 200, 30, 1,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    setText(connection, field, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Text Field");
    xcb_map_window(connection, field);
    xcb_map_window(connection, window);
    xcb_flush(connection);

    // The keyboard as the server maps it: keysyms per keycode, unshifted then shifted.
    const std::uint8_t first = setup->min_keycode;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(connection,
        xcb_get_keyboard_mapping(connection, first, static_cast<std::uint8_t>(setup->max_keycode - first + 1)),
        nullptr);
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
    const int perKeycode = mapping->keysyms_per_keycode;

    std::string typed;
    write(file, typed);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const int type = event->response_type & 0x7F;
        if (type == XCB_KEY_PRESS) {
            const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            const int column = (key->state & XCB_MOD_MASK_SHIFT) != 0 && perKeycode > 1 ? 1 : 0;
            xcb_keysym_t keysym = keysyms[(key->detail - first) * perKeycode + column];
            if (keysym == 0)
                keysym = keysyms[(key->detail - first) * perKeycode];
            if (keysym >= 0x20 && keysym < 0x7F)
                typed.push_back(static_cast<char>(keysym));
            else if (keysym == 0xFF0D)
                typed.push_back('\n');
            write(file, typed);
        } else if (type == XCB_FOCUS_IN) {
            write(file + ".focus", "focus");
        } else if (type == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == protocols && message->data.data32[0] == deleteWindow) {
                write(file + ".closed", "closed");
                std::free(event);
                break;
            }
        }
        std::free(event);
    }
    std::free(mapping);
    xcb_disconnect(connection);
    return 0;
}
