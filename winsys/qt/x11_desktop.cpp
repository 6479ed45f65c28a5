#include "x11_desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <xcb/xcb.h>

namespace winsys {

namespace {

xcb_connection_t* Connection()
{
    const auto* x11 = qGuiApp == nullptr ? nullptr
                                         : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

// The server's focus window, or XCB_NONE when it cannot tell (or the focus
// is None or PointerRoot, which are no window).
xcb_window_t FocusWindow(xcb_connection_t* connection)
{
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (reply == nullptr) return XCB_NONE;
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    return focus == XCB_INPUT_FOCUS_POINTER_ROOT ? XCB_NONE : focus;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// The window id in a window property of type WINDOW, or XCB_NONE.
xcb_window_t WindowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (reply == nullptr) return XCB_NONE;
    xcb_window_t value = XCB_NONE;
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        std::memcpy(&value, xcb_get_property_value(reply), sizeof value);
    }
    std::free(reply);
    return value;
}

// The running window manager's name as it gives it (EWMH: _NET_WM_NAME of
// the window named in the root's _NET_SUPPORTING_WM_CHECK), or "".
std::string WindowManagerName(xcb_connection_t* connection)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t name = Atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    if (screen == nullptr || check == XCB_ATOM_NONE || name == XCB_ATOM_NONE) return {};
    const xcb_window_t wm = WindowProperty(connection, screen->root, check);
    // A window left behind by a window manager that has ended does not name
    // itself as its own check window.
    if (wm == XCB_NONE || WindowProperty(connection, wm, check) != wm) return {};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, wm, name, utf8, 0, 64), nullptr);
    if (reply == nullptr) return {};
    std::string text(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return text;
}

// The Motif window manager hints, as every X11 window manager reads them.
struct MotifHints {
    std::uint32_t Flags;
    std::uint32_t Functions;
    std::uint32_t Decorations;
    std::int32_t InputMode;
    std::uint32_t Status;
};
constexpr std::uint32_t HasFunctions = 1, HasDecorations = 2;
constexpr std::uint32_t Move = 4, Minimize = 8, Close = 32;
constexpr std::uint32_t Border = 2, Title = 8, Menu = 16, MinimizeButton = 32;

}  // namespace

X11Desktop::X11Desktop(std::function<void(quintptr window)> onViewable,
                       std::function<void(quintptr window)> onUnmapped)
    : onViewable_(std::move(onViewable)), onUnmapped_(std::move(onUnmapped))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11Desktop::~X11Desktop()
{
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool X11Desktop::Available() { return Connection() != nullptr; }

// Visibility events come when a window turns viewable, obscured or not; Qt
// selects none, so they are added to the events it selects.
void X11Desktop::Watch(const QWindow& window) const
{
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || window.handle() == nullptr) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, id), nullptr);
    if (attributes == nullptr) return;
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &mask);
}

void X11Desktop::OfferNoResize(const QWindow& window) const
{
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || window.handle() == nullptr) return;
    const xcb_atom_t atom = Atom(connection, "_MOTIF_WM_HINTS");
    if (atom == XCB_ATOM_NONE) return;
    const MotifHints hints{HasFunctions | HasDecorations, Move | Minimize | Close,
                           Border | Title | Menu | MinimizeButton, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                        atom, atom, 32, 5, &hints);
}

bool X11Desktop::HasWindowManager() const
{
    xcb_connection_t* connection = Connection();
    const xcb_screen_t* screen =
        connection == nullptr ? nullptr : xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr) return false;
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, screen->root), nullptr);
    if (attributes == nullptr) return false;
    const bool redirected = (attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
    std::free(attributes);
    return redirected;
}

void X11Desktop::StepAside(const QWindow& window) const
{
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || window.handle() == nullptr || !HasWindowManager() ||
        WindowManagerName(connection) != "KWin") {
        return;
    }
    const xcb_atom_t type = Atom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t splash = Atom(connection, "_NET_WM_WINDOW_TYPE_SPLASH");
    if (type == XCB_ATOM_NONE || splash == XCB_ATOM_NONE) return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                        type, XCB_ATOM_ATOM, 32, 1, &splash);
}

bool X11Desktop::IsMapped(const QWindow& window) const
{
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || window.handle() == nullptr) return false;
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window.winId())),
        nullptr);
    if (attributes == nullptr) return false;
    const bool mapped = attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(attributes);
    return mapped;
}

bool X11Desktop::HasFocus(const QWindow& window) const
{
    xcb_connection_t* connection = Connection();
    return connection != nullptr && window.handle() != nullptr &&
           FocusWindow(connection) == static_cast<xcb_window_t>(window.winId());
}

bool X11Desktop::HandFocus(const QWindow& to, quint32 time, const QWindow* from) const
{
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || to.handle() == nullptr) return false;
    const auto window = static_cast<xcb_window_t>(to.winId());
    const xcb_window_t before = FocusWindow(connection);
    // Gone on from `from` since the caller looked (KWin focusing a page
    // newer than `to`, under load): that focus is the later one, and stays.
    if (from != nullptr && before != static_cast<xcb_window_t>(from->winId())) {
        return before == window;
    }
    // The reply of the focus query comes after the server has done the
    // request before it: then it tells whether the time was accepted.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, time);
    const xcb_window_t after = FocusWindow(connection);
    if (after == window) return true;
    // Moved meanwhile: likewise.
    if (after != before) return false;
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    return FocusWindow(connection) == window;
}

bool X11Desktop::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_VISIBILITY_NOTIFY:
        onViewable_(reinterpret_cast<const xcb_visibility_notify_event_t*>(event)->window);
        break;
    case XCB_UNMAP_NOTIFY: {
        // The window's own (structure) notification, not a parent's.
        const auto* unmap = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        if (unmap->event == unmap->window) onUnmapped_(unmap->window);
        break;
    }
    default:
        break;
    }
    return false;
}

}  // namespace winsys
