// What a person does to a program's window on a plain X server (DISPLAY),
// without a window manager:
//   x_window close PID
//     the window manager's close button: sends the window the
//     WM_DELETE_WINDOW client message; prints "sent" once the server has
//     taken it.
//   x_window focus PID
//     gives the window the keyboard, as a window manager does when a person
//     comes back to it; prints "focused".
//   x_window find PID RRGGBB
//     where a button of that colour shows: prints "X Y", the middle (in
//     screen coordinates) of the widest row of pixels of exactly that colour
//     in the window, at least 60 wide.
//   x_window origin PID
//     where the window's top left corner is on the screen: prints "X Y".
//   x_window pixel PID X Y
//     the colour at X Y of the window (window coordinates): prints
//     "RRGGBB".
// The window is the viewable top-level window of process PID that takes
// WM_DELETE_WINDOW. Exits 2 when there is no such window (yet) or no such
// colour, 3 when the X server cannot be reached.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* raw)
{
    return Reply<T>(raw, &std::free);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : XCB_ATOM_NONE;
}

Reply<xcb_get_property_reply_t> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    return reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 64), nullptr));
}

// Whether the 32-bit values of a property hold `wanted`.
bool holds(const xcb_get_property_reply_t* values, uint32_t wanted)
{
    if (!values || values->format != 32)
        return false;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(values));
    const int count = xcb_get_property_value_length(values) / 4;
    for (int i = 0; i < count; ++i)
        if (data[i] == wanted)
            return true;
    return false;
}

struct Display {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t protocols = 0;
    xcb_atom_t deleteWindow = 0;
};

// The process's window, or 0.
xcb_window_t windowOf(const Display& d, uint32_t pid)
{
    const xcb_atom_t wmPid = atom(d.c, "_NET_WM_PID");
    auto tree = reply(xcb_query_tree_reply(d.c, xcb_query_tree(d.c, d.root), nullptr));
    const xcb_window_t* children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
    const int count = tree ? xcb_query_tree_children_length(tree.get()) : 0;
    for (int i = 0; i < count; ++i) {
        const xcb_window_t window = children[i];
        auto attributes = reply(xcb_get_window_attributes_reply(d.c, xcb_get_window_attributes(d.c, window), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
            && holds(property(d.c, window, wmPid, XCB_ATOM_CARDINAL).get(), pid)
            && holds(property(d.c, window, d.protocols, XCB_ATOM_ATOM).get(), d.deleteWindow))
            return window;
    }
    return 0;
}

int close(const Display& d, xcb_window_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = d.protocols;
    message.data.data32[0] = d.deleteWindow;
    message.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t sent =
        xcb_send_event_checked(d.c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // Waits for the server to have taken it: a message still unsent when the
    // connection closes may be lost.
    if (xcb_generic_error_t* error = xcb_request_check(d.c, sent)) {
        std::fprintf(stderr, "x_window: the server refused the message (%d)\n", int(error->error_code));
        std::free(error);
        return 3;
    }
    std::printf("sent\n");
    return 0;
}

int focus(const Display& d, xcb_window_t window)
{
    const xcb_void_cookie_t set =
        xcb_set_input_focus_checked(d.c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    if (xcb_generic_error_t* error = xcb_request_check(d.c, set)) {
        std::fprintf(stderr, "x_window: the server refused the focus (%d)\n", int(error->error_code));
        std::free(error);
        return 3;
    }
    std::printf("focused\n");
    return 0;
}

int find(const Display& d, xcb_window_t window, uint32_t rgb)
{
    auto geometry = reply(xcb_get_geometry_reply(d.c, xcb_get_geometry(d.c, window), nullptr));
    if (!geometry)
        return 2;
    auto image = reply(xcb_get_image_reply(
        d.c, xcb_get_image(d.c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
        nullptr));
    const int width = geometry->width;
    const int height = geometry->height;
    // Xvfb's 24-bit screen: 32 bits a pixel, 0x00RRGGBB in the machine's order.
    if (!image || xcb_get_image_data_length(image.get()) < width * height * 4) {
        std::fprintf(stderr, "x_window: the window's picture cannot be read\n");
        return 3;
    }
    const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
    int bestLength = 0;
    int bestX = 0;
    int bestY = 0;
    for (int y = 0; y < height; ++y) {
        int run = 0;
        for (int x = 0; x <= width; ++x) {
            if (x < width && (pixels[y * width + x] & 0xFFFFFF) == rgb) {
                ++run;
                continue;
            }
            if (run > bestLength) {
                bestLength = run;
                bestX = x - run / 2 - 1;
                bestY = y;
            }
            run = 0;
        }
    }
    if (bestLength < 60)
        return 2;
    auto origin = reply(xcb_translate_coordinates_reply(
        d.c, xcb_translate_coordinates(d.c, window, d.root, int16_t(bestX), int16_t(bestY)), nullptr));
    if (!origin)
        return 2;
    std::printf("%d %d\n", int(origin->dst_x), int(origin->dst_y));
    return 0;
}

int origin(const Display& d, xcb_window_t window)
{
    auto at =
        reply(xcb_translate_coordinates_reply(d.c, xcb_translate_coordinates(d.c, window, d.root, 0, 0), nullptr));
    if (!at)
        return 2;
    std::printf("%d %d\n", int(at->dst_x), int(at->dst_y));
    return 0;
}

// The colour at `x`, `y` of the window.
int pixel(const Display& d, xcb_window_t window, int x, int y)
{
    auto geometry = reply(xcb_get_geometry_reply(d.c, xcb_get_geometry(d.c, window), nullptr));
    if (!geometry || x < 0 || y < 0 || x >= geometry->width || y >= geometry->height)
        return 2;
    auto image = reply(xcb_get_image_reply(
        d.c, xcb_get_image(d.c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < 4) {
        std::fprintf(stderr, "x_window: the window's picture cannot be read\n");
        return 3;
    }
    const auto* value = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
    std::printf("%06X\n", unsigned(*value & 0xFFFFFF));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 2 ? argv[1] : "";
    if (!((command == "close" || command == "focus" || command == "origin") && argc == 3)
        && !(command == "find" && argc == 4) && !(command == "pixel" && argc == 5)) {
        std::fprintf(stderr,
                     "usage: x_window close PID | x_window focus PID | x_window origin PID | x_window find PID RRGGBB"
                     " | x_window pixel PID X Y\n");
        return 1;
    }
    const uint32_t pid = uint32_t(std::strtoul(argv[2], nullptr, 10));
    int screenNumber = 0;
    Display d;
    d.c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(d.c)) {
        std::fprintf(stderr, "x_window: no X server\n");
        return 3;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(d.c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    d.root = screens.data->root;
    d.protocols = atom(d.c, "WM_PROTOCOLS");
    d.deleteWindow = atom(d.c, "WM_DELETE_WINDOW");
    const xcb_window_t window = windowOf(d, pid);
    int result = 2;
    if (window != 0) {
        if (command == "close")
            result = close(d, window);
        else if (command == "focus")
            result = focus(d, window);
        else if (command == "origin")
            result = origin(d, window);
        else if (command == "pixel")
            result = pixel(d, window, std::atoi(argv[3]), std::atoi(argv[4]));
        else
            result = find(d, window, uint32_t(std::strtoul(argv[3], nullptr, 16)));
    }
    xcb_disconnect(d.c);
    return result;
}
