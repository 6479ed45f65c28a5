// map_latency [COUNT]: the window manager's own time to map a new top-level
// window, as the X server reports it: from the MapWindow request to the
// window's MapNotify, for COUNT (default 40) fixed-size windows in turn, each
// mapped while the one before is still up and that one gone after, as a page
// turn makes them. A figure of the desktop, with no program of the project in
// it: run it on a desktop of tests/support/session, e.g.
//
//   tests/support/session --x11 --wm mutter -- build/linux/bench/map_latency 40
//
// Prints each window's time in ms on one line, then the median and maximum.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

Window CreatePage(Display* display)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 400,
                                              300, 0, 0, WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, window, "map_latency");
    XSelectInput(display, window, StructureNotifyMask);
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = 400;
    hints.min_height = hints.max_height = 300;
    XSetWMNormalHints(display, window, &hints);
    return window;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 40;
    if (count <= 0 || count > 10000) {
        std::fprintf(stderr, "usage: map_latency [COUNT (1-10000)]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "map_latency: cannot open the display\n");
        return 1;
    }
    std::vector<double> times;
    Window before = None;
    for (int i = 0; i < count; ++i) {
        const Window window = CreatePage(display);
        const double asked = NowMs();
        XMapWindow(display, window);
        XFlush(display);
        XEvent event;
        do {
            XNextEvent(display, &event);
        } while (event.type != MapNotify || event.xmap.window != window);
        times.push_back(NowMs() - asked);
        if (before != None) XDestroyWindow(display, before);
        XSync(display, False);
        before = window;
        usleep(40000);  // a user's pace between turns
    }
    XCloseDisplay(display);
    for (const double ms : times) std::printf("%.1f ", ms);
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf("\nmedian %.1f ms, max %.1f ms\n", sorted[sorted.size() / 2], sorted.back());
    return 0;
}
