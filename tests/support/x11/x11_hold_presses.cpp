// x11_hold_presses: holds every press of the left, middle and right buttons
// MS milliseconds before the windows under the pointer get it, as a busy
// window manager's click-to-focus grab does, while keys go on at once: a
// synchronous passive grab on the root window, each press replayed when its
// time is up. Prints "ready" once the grab is in place and holds presses
// until it is killed (the server drops its grab with the connection).
//
// Usage: x11_hold_presses MS (with DISPLAY set)
#include <X11/Xlib.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

bool grabRefused = false;

int NoteError(Display*, XErrorEvent* error)
{
    if (error->error_code == BadAccess) grabRefused = true;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    const long ms = argc == 2 ? std::strtol(argv[1], &end, 10) : -1;
    if (argc != 2 || *end != '\0' || ms < 0 || ms > 10000) {
        std::fprintf(stderr, "usage: x11_hold_presses MS (0 to 10000)\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x11_hold_presses: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(NoteError);
    const Window root = DefaultRootWindow(display);
    for (const unsigned button : {Button1, Button2, Button3}) {
        XGrabButton(display, button, AnyModifier, root, False, ButtonPressMask, GrabModeSync,
                    GrabModeAsync, None, None);
    }
    XSync(display, False);
    if (grabRefused) {
        std::fprintf(stderr, "x11_hold_presses: another client grabs the buttons on the root\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const timespec hold{ms / 1000, (ms % 1000) * 1000000};
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ButtonPress) continue;
        nanosleep(&hold, nullptr);
        // Reprocessed as if this grab had not been: the window manager's
        // grabs and the windows below get it now.
        XAllowEvents(display, ReplayPointer, CurrentTime);
        XFlush(display);
    }
}
