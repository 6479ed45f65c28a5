// x11_slow_manager: a window manager as slow as a loaded one on a machine
// short of cores: it maps each window MS milliseconds after the client asked,
// then focuses it as a manager does (WM_TAKE_FOCUS where the client takes
// part in it, else the focus itself) and names it on _NET_ACTIVE_WINDOW.
// When the focused window goes, the last one mapped before it is focused.
// It frames nothing and grants every configure request at once. It names
// itself on _NET_SUPPORTING_WM_CHECK once it manages the display, and runs
// until it is killed.
//
// Usage: x11_slow_manager MS (with DISPLAY set)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool redirectRefused = false;

int NoteError(Display*, XErrorEvent* error)
{
    // Another manager holds the root's redirection; any other error is a
    // client's window gone under us, which a manager shrugs off.
    if (error->error_code == BadAccess) redirectRefused = true;
    return 0;
}

double NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Pending {
    Window window;
    double due;
};

class Manager {
public:
    Manager(Display* display, double delayMs)
        : display_(display),
          root_(DefaultRootWindow(display)),
          delayMs_(delayMs),
          protocols_(XInternAtom(display, "WM_PROTOCOLS", False)),
          takeFocus_(XInternAtom(display, "WM_TAKE_FOCUS", False)),
          wmState_(XInternAtom(display, "WM_STATE", False)),
          active_(XInternAtom(display, "_NET_ACTIVE_WINDOW", False)),
          check_(XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False)),
          supported_(XInternAtom(display, "_NET_SUPPORTED", False)),
          name_(XInternAtom(display, "_NET_WM_NAME", False)),
          utf8_(XInternAtom(display, "UTF8_STRING", False))
    {
    }

    bool Start()
    {
        XSetErrorHandler(NoteError);
        XSelectInput(display_, root_, SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(display_, False);
        if (redirectRefused) return false;
        // Its own window: the check window, and the one whose property
        // changes give it the server's time.
        self_ = XCreateSimpleWindow(display_, root_, -1, -1, 1, 1, 0, 0, 0);
        XSelectInput(display_, self_, PropertyChangeMask);
        const char name[] = "x11_slow_manager";
        XChangeProperty(display_, self_, name_, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(name), sizeof name - 1);
        Atom supported[] = {active_, check_};
        XChangeProperty(display_, root_, supported_, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(supported), 2);
        for (Window on : {self_, root_}) {
            XChangeProperty(display_, on, check_, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&self_), 1);
        }
        XSync(display_, False);
        return true;
    }

    void Run()
    {
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                Handle(event);
            }
            const double now = NowMs();
            while (!pending_.empty() && pending_.front().due <= now) {
                const Window window = pending_.front().window;
                pending_.erase(pending_.begin());
                Map(window);
            }
            XFlush(display_);
            int timeout = -1;
            if (!pending_.empty()) {
                timeout = std::max(0, static_cast<int>(pending_.front().due - NowMs()) + 1);
            }
            pollfd connection{ConnectionNumber(display_), POLLIN, 0};
            if (poll(&connection, 1, timeout) < 0) return;
        }
    }

private:
    void Handle(const XEvent& event)
    {
        switch (event.type) {
        case MapRequest:
            pending_.push_back({event.xmaprequest.window, NowMs() + delayMs_});
            break;
        case ConfigureRequest: {
            const XConfigureRequestEvent& request = event.xconfigurerequest;
            XWindowChanges changes{};
            changes.x = request.x;
            changes.y = request.y;
            changes.width = request.width;
            changes.height = request.height;
            changes.border_width = request.border_width;
            changes.sibling = request.above;
            changes.stack_mode = request.detail;
            XConfigureWindow(display_, request.window, static_cast<unsigned>(request.value_mask),
                             &changes);
            break;
        }
        case UnmapNotify:
            Gone(event.xunmap.window, true);
            break;
        case DestroyNotify:
            Gone(event.xdestroywindow.window, false);
            break;
        default:
            break;
        }
    }

    void Map(Window window)
    {
        long state[] = {NormalState, None};
        XChangeProperty(display_, window, wmState_, wmState_, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(state), 2);
        XMapWindow(display_, window);
        XSync(display_, False);
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, window, &attributes) == 0 ||
            attributes.map_state != IsViewable) {
            return;  // gone before its time came
        }
        mapped_.push_back(window);
        Focus(window);
    }

    void Focus(Window window)
    {
        const Time time = ServerTime();
        bool takesFocus = false;
        Atom* protocols = nullptr;
        int count = 0;
        if (XGetWMProtocols(display_, window, &protocols, &count) != 0) {
            takesFocus = std::find(protocols, protocols + count, takeFocus_) != protocols + count;
            XFree(protocols);
        }
        bool input = true;
        if (XWMHints* hints = XGetWMHints(display_, window)) {
            if ((hints->flags & InputHint) != 0) input = hints->input != 0;
            XFree(hints);
        }
        if (input) XSetInputFocus(display_, window, RevertToPointerRoot, time);
        if (takesFocus) {
            XEvent message{};
            message.xclient.type = ClientMessage;
            message.xclient.window = window;
            message.xclient.message_type = protocols_;
            message.xclient.format = 32;
            message.xclient.data.l[0] = static_cast<long>(takeFocus_);
            message.xclient.data.l[1] = static_cast<long>(time);
            XSendEvent(display_, window, False, NoEventMask, &message);
        }
        XChangeProperty(display_, root_, active_, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&window), 1);
        focused_ = window;
    }

    void Gone(Window window, bool unmapped)
    {
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                      [&](const Pending& p) { return p.window == window; }),
                       pending_.end());
        const auto found = std::find(mapped_.begin(), mapped_.end(), window);
        if (found == mapped_.end()) return;
        mapped_.erase(found);
        if (unmapped) XDeleteProperty(display_, window, wmState_);  // withdrawn
        if (window != focused_) return;
        focused_ = None;
        if (!mapped_.empty()) {
            Focus(mapped_.back());
        } else {
            Window none = None;
            XChangeProperty(display_, root_, active_, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&none), 1);
        }
    }

    // The server's time now: the stamp of a change to a property of its own.
    Time ServerTime()
    {
        XChangeProperty(display_, self_, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(display_, self_, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    Display* display_;
    Window root_;
    Window self_ = None;
    double delayMs_;
    Atom protocols_, takeFocus_, wmState_, active_, check_, supported_, name_, utf8_;
    std::vector<Pending> pending_;  // in the order asked, each due MS after
    std::vector<Window> mapped_;    // in the order mapped
    Window focused_ = None;
};

}  // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    const double delayMs = argc == 2 ? std::strtod(argv[1], &end) : -1;
    if (argc != 2 || end == argv[1] || *end != '\0' || delayMs < 0) {
        std::fprintf(stderr, "usage: x11_slow_manager MS\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x11_slow_manager: cannot open the display\n");
        return 1;
    }
    Manager manager(display, delayMs);
    if (!manager.Start()) {
        std::fprintf(stderr, "x11_slow_manager: another window manager runs\n");
        return 1;
    }
    manager.Run();
    return 0;
}
