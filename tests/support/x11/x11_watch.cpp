// x11_watch: records, from the X server's own events, what a desktop user
// would see of the top-level windows: one line per event on standard output,
//
//   <ms> map 0x<window> <title>      a titled window was mapped
//   <ms> fixed 0x<window> <title>    it was mapped with a fixed size
//                                    (WM_NORMAL_HINTS minimum = maximum)
//   <ms> frame 0x<window> <title>    its first pixels were drawn (DAMAGE)
//   <ms> unmap 0x<window> <title>    it was unmapped (or destroyed while mapped)
//   <ms> active 0x<window> <title>   _NET_ACTIVE_WINDOW changed (0x0: none)
//   <ms> focus 0x<window> <title>    the keyboard focus went to that window
//                                    (0x0: to the root or to none)
//   <ms> key 0x<window> <title>      a key was pressed in that window (the
//                                    titled one holding the window the server
//                                    gave the key to; no title: none holds it)
//   <ms> name 0x<window> <property> <text>   one of the window's names as the
//                                    desktop shows it (WM_NAME, _NET_WM_NAME,
//                                    _NET_WM_VISIBLE_NAME), once as it is
//                                    mapped (those it has) and at each change
//                                    while mapped ("-" for a name removed)
//
// <ms> is CLOCK_MONOTONIC in milliseconds, the clock x11_drive stamps its
// input with. The lines come in the server's order. The first line is
// "<ms> ready" once every window is watched; it runs until SIGTERM or SIGINT,
// or until the display goes away.
//
// Usage: x11_watch (with DISPLAY set)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

volatile sig_atomic_t stopping = 0;

void Stop(int) { stopping = 1; }

// Windows vanish while being asked about: not an error here.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

double NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

class Watch {
public:
    explicit Watch(Display* display)
        : display_(display),
          root_(DefaultRootWindow(display)),
          netWmName_(XInternAtom(display, "_NET_WM_NAME", False)),
          utf8_(XInternAtom(display, "UTF8_STRING", False)),
          netActive_(XInternAtom(display, "_NET_ACTIVE_WINDOW", False)),
          netWmVisibleName_(XInternAtom(display, "_NET_WM_VISIBLE_NAME", False))
    {
        hasDamage_ = XDamageQueryExtension(display, &damageEvent_, &damageError_) != 0;
    }

    void Start()
    {
        XSelectInput(display_, root_,
                     SubstructureNotifyMask | PropertyChangeMask | FocusChangeMask | KeyPressMask);
        WatchTree(root_, 0);
        XSync(display_, False);
        Print("ready");
        PrintActive();
    }

    void Handle(const XEvent& event)
    {
        switch (event.type) {
        case CreateNotify:
            // Clients are created on the root, then reparented by a window
            // manager: their own structure events follow them.
            if (event.xcreatewindow.parent == root_) {
                Select(event.xcreatewindow.window);
                OnMapIfMapped(event.xcreatewindow.window);  // mapped before the select
            }
            break;
        case MapNotify:
            if (event.xmap.event == event.xmap.window) OnMap(event.xmap.window);
            break;
        case UnmapNotify:
            if (event.xunmap.event == event.xunmap.window) OnUnmap(event.xunmap.window);
            break;
        case DestroyNotify:
            if (event.xdestroywindow.event == event.xdestroywindow.window) {
                OnUnmap(event.xdestroywindow.window);
            }
            break;
        case FocusIn:
            OnFocusIn(event.xfocus);
            break;
        case KeyPress:
            OnKey(event.xkey.window);
            break;
        case PropertyNotify:
            if (event.xproperty.window == root_ && event.xproperty.atom == netActive_) {
                PrintActive();
            } else if (mapped_.count(event.xproperty.window) != 0 &&
                       IsName(event.xproperty.atom)) {
                PrintName(event.xproperty.window, event.xproperty.atom,
                          event.xproperty.state == PropertyDelete);
            }
            break;
        default:
            if (hasDamage_ && event.type == damageEvent_ + XDamageNotify) {
                OnDamage(reinterpret_cast<const XDamageNotifyEvent&>(event));
            }
            break;
        }
    }

private:
    void Select(Window window)
    {
        // Keys too: a key goes to the first window up from the focus that
        // some client asked for keys on, and every such client gets it.
        XSelectInput(display_, window,
                     StructureNotifyMask | PropertyChangeMask | FocusChangeMask | KeyPressMask);
    }

    // Windows there before the watch: the root's children and theirs (a
    // window manager's frames hold the clients).
    void WatchTree(Window parent, int depth)
    {
        Window rootReturn = 0, parentReturn = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, parent, &rootReturn, &parentReturn, &children, &count) == 0) {
            return;
        }
        for (unsigned int i = 0; i < count; ++i) {
            Select(children[i]);
            OnMapIfMapped(children[i]);
            if (depth < 2) WatchTree(children[i], depth + 1);
        }
        if (children != nullptr) XFree(children);
    }

    void OnMapIfMapped(Window window)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, window, &attributes) != 0 &&
            attributes.map_state != IsUnmapped) {
            OnMap(window);
        }
    }

    std::string Title(Window window)
    {
        if (window == 0) return {};
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(display_, window, netWmName_, 0, 1024, False, utf8_, &type, &format,
                               &items, &after, &data) == Success &&
            data != nullptr && type == utf8_) {
            title.assign(reinterpret_cast<char*>(data), items);
        }
        if (data != nullptr) XFree(data);
        if (title.empty()) {
            char* name = nullptr;
            if (XFetchName(display_, window, &name) != 0 && name != nullptr) title = name;
            if (name != nullptr) XFree(name);
        }
        return title;
    }

    // A window's title now, or the one it was mapped with: the window may
    // be gone by the time its event is read, and it was the same window.
    std::string KnownTitle(Window window)
    {
        std::string title = Title(window);
        if (title.empty()) {
            if (const auto found = known_.find(window); found != known_.end()) title = found->second;
        }
        return title;
    }

    void OnMap(Window window)
    {
        if (mapped_.count(window) != 0) return;
        const std::string title = Title(window);
        if (title.empty()) return;  // frames and helpers
        mapped_[window] = title;
        known_[window] = title;
        Print("map", window, title);
        if (HasFixedSize(window)) Print("fixed", window, title);
        for (const Atom name : {static_cast<Atom>(XA_WM_NAME), netWmName_, netWmVisibleName_}) {
            PrintName(window, name, false, true);
        }
        if (hasDamage_) {
            damages_[XDamageCreate(display_, window, XDamageReportNonEmpty)] = window;
        }
    }

    bool HasFixedSize(Window window)
    {
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints(display_, window, &hints, &supplied) == 0) return false;
        return (hints.flags & PMinSize) != 0 && (hints.flags & PMaxSize) != 0 &&
               hints.min_width == hints.max_width && hints.min_height == hints.max_height;
    }

    void OnUnmap(Window window)
    {
        const auto found = mapped_.find(window);
        if (found == mapped_.end()) return;
        Print("unmap", window, found->second);
        mapped_.erase(found);
    }

    // Where the focus itself lands: a titled window (or a window inside one),
    // or the root, PointerRoot or None.
    void OnFocusIn(const XFocusChangeEvent& event)
    {
        if (event.mode == NotifyGrab || event.mode == NotifyUngrab) return;
        if (event.window == root_) {
            if (event.detail == NotifyPointerRoot || event.detail == NotifyDetailNone) {
                Print("focus", 0, "");
            }
            return;
        }
        if (event.detail == NotifyAncestor || event.detail == NotifyNonlinear ||
            event.detail == NotifyInferior) {
            const std::string title = KnownTitle(event.window);
            if (!title.empty()) Print("focus", event.window, title);
        }
    }

    // The key's window is a mapped titled one, or inside one. A window's
    // title as it was mapped: the key that closes it is handled before the
    // window's end is, but may be read after it.
    void OnKey(Window window)
    {
        for (int depth = 0; window != 0 && window != root_ && depth < 4; ++depth) {
            if (const auto found = mapped_.find(window); found != mapped_.end()) {
                Print("key", window, found->second);
                return;
            }
            Window rootReturn = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(display_, window, &rootReturn, &parent, &children, &count) == 0) break;
            if (children != nullptr) XFree(children);
            window = parent;
        }
        Print("key", window == root_ ? 0 : window, "");
    }

    bool IsName(Atom atom) const
    {
        return atom == XA_WM_NAME || atom == netWmName_ || atom == netWmVisibleName_;
    }

    // A name property's text as stored (Latin-1 or UTF-8, as the window
    // wrote it); `quiet`: nothing when the window has no such property.
    void PrintName(Window window, Atom name, bool deleted, bool quiet = false)
    {
        std::string text = "-";
        if (!deleted) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, window, name, 0, 1024, False, AnyPropertyType, &type,
                                   &format, &items, &after, &data) == Success &&
                data != nullptr && type != None && format == 8) {
                text.assign(reinterpret_cast<char*>(data), items);
            }
            if (data != nullptr) XFree(data);
        }
        if (text == "-" && quiet) return;
        char* atomName = XGetAtomName(display_, name);
        std::printf("%.3f name 0x%lx %s %s\n", NowMs(), window,
                    atomName != nullptr ? atomName : "?", text.c_str());
        if (atomName != nullptr) XFree(atomName);
    }

    void OnDamage(const XDamageNotifyEvent& event)
    {
        const auto found = damages_.find(event.damage);
        if (found == damages_.end()) return;
        const Window window = found->second;
        XDamageDestroy(display_, event.damage);
        damages_.erase(found);
        const auto title = mapped_.find(window);
        if (title != mapped_.end()) Print("frame", window, title->second);
    }

    void PrintActive()
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        Window active = 0;
        if (XGetWindowProperty(display_, root_, netActive_, 0, 1, False, XA_WINDOW, &type, &format,
                               &items, &after, &data) == Success &&
            data != nullptr && items == 1 && format == 32) {
            active = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        }
        if (data != nullptr) XFree(data);
        if (type == None) return;  // no window manager tells
        Print("active", active, KnownTitle(active));
    }

    static void Print(const char* what) { std::printf("%.3f %s\n", NowMs(), what); }

    static void Print(const char* what, Window window, const std::string& title)
    {
        std::printf("%.3f %s 0x%lx %s\n", NowMs(), what, window, title.c_str());
    }

    Display* display_;
    Window root_;
    Atom netWmName_, utf8_, netActive_, netWmVisibleName_;
    bool hasDamage_ = false;
    int damageEvent_ = 0, damageError_ = 0;
    std::map<Window, std::string> mapped_;
    std::map<Window, std::string> known_;  // every titled window mapped so far
    std::map<Damage, Window> damages_;
};

}  // namespace

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("x11_watch: cannot open the X display (is DISPLAY set?)\n", stderr);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    XSetErrorHandler(IgnoreXError);
    struct sigaction action {};
    action.sa_handler = Stop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    Watch watch(display);
    watch.Start();
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (stopping == 0) {
        while (XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            watch.Handle(event);
        }
        if (poll(&connection, 1, 200) < 0 && stopping == 0) continue;
        if ((connection.revents & (POLLHUP | POLLERR)) != 0) break;
    }
    // Told to stop: what the server sent up to now is still recorded, so
    // that a watcher stopped right after a program ends misses none of it.
    if (stopping != 0) {
        XSync(display, False);
        while (XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            watch.Handle(event);
        }
    }
    XCloseDisplay(display);
    return 0;
}
