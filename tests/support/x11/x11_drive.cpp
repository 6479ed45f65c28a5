// x11_drive: plays a user at the X server through the XTEST extension, so
// that input arrives as a real device's would (server timestamps, the window
// manager's focus rules). Runs its steps in order; input steps between two
// waits or sleeps reach the server in one write, "at once":
//
//   find TITLE          waits for a viewable window titled TITLE, prints its id
//   other TITLE ID      waits for the topmost viewable TITLE window that is
//                       not ID (a window id as printed), prints its id
//   at ID X Y           moves the pointer to X, Y inside that window
//   move X Y            moves the pointer to X, Y on the screen
//   press|release|click [BUTTON]   mouse button (1 unless given); before
//                       each press it logs "under 0x<window>": the client
//                       window the pointer is in (0x0: none)
//   key KEYSYM[+KEYSYM...]   presses and releases a key (space, Return, Down,
//                       x, ...); a chord (Alt_L+F4) pressed in order and
//                       released in reverse
//   sleep MS            flushes, then sleeps MS milliseconds
//   close ID            asks the window's client to close it, as a close box
//                       does (WM_DELETE_WINDOW)
//
// Each input step is logged on standard output as "<ms> <step>" at the
// moment it is sent, on the clock of x11_watch (CLOCK_MONOTONIC). A wait
// gives up after 30 s with status 1; bad steps exit 2.
//
// Usage: x11_drive STEP... (with DISPLAY set)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

double NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

[[noreturn]] void Usage(const std::string& why)
{
    std::fprintf(stderr, "x11_drive: %s\n", why.c_str());
    std::exit(2);
}

long Number(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 0);
    if (end == text || *end != '\0') Usage(std::string("not a number: ") + text);
    return value;
}

class Driver {
public:
    explicit Driver(Display* display) : display_(display), root_(DefaultRootWindow(display)) {}

    // The topmost viewable window titled `title` other than `except`, or 0.
    Window Topmost(const std::string& title, Window except)
    {
        return Search(root_, title, except, 0);
    }

    Window WaitFor(const std::string& title, Window except)
    {
        const double deadline = NowMs() + 30000;
        for (;;) {
            if (const Window found = Topmost(title, except)) return found;
            if (NowMs() > deadline) {
                std::fprintf(stderr, "x11_drive: no window titled \"%s\" within 30 s\n",
                             title.c_str());
                std::exit(1);
            }
            usleep(2000);
        }
    }

    void At(Window window, int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        if (XTranslateCoordinates(display_, window, root_, x, y, &rootX, &rootY, &child) == 0) {
            std::fprintf(stderr, "x11_drive: window 0x%lx is not on the screen\n", window);
            std::exit(1);
        }
        Move(rootX, rootY);
    }

    void Move(int x, int y)
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        Log("move " + std::to_string(x) + " " + std::to_string(y));
    }

    void Button(unsigned int button, bool press)
    {
        if (press) Log("under 0x" + Hex(Under()));
        XTestFakeButtonEvent(display_, button, press ? True : False, CurrentTime);
        Log(std::string(press ? "press " : "release ") + std::to_string(button));
    }

    void Key(const std::string& chord)
    {
        std::vector<KeyCode> codes;
        for (std::size_t start = 0; start <= chord.size();) {
            std::size_t end = chord.find('+', start);
            if (end == std::string::npos) end = chord.size();
            const std::string name = chord.substr(start, end - start);
            const KeySym symbol = name.empty() ? NoSymbol : XStringToKeysym(name.c_str());
            const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
            if (code == 0) Usage("no key for " + chord);
            codes.push_back(code);
            start = end + 1;
        }
        for (const KeyCode code : codes) XTestFakeKeyEvent(display_, code, True, CurrentTime);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
            XTestFakeKeyEvent(display_, *code, False, CurrentTime);
        }
        Log("key " + chord);
    }

    void Close(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        Log("close");
    }

    void Flush() { XFlush(display_); }
    void Sync() { XSync(display_, False); }

private:
    // The top-level window (a client's, not its frame) that the pointer is
    // in now, as the server finds it for the next button press: down from
    // the root through the children the pointer is in, the first that a
    // window manager marked as a client (WM_STATE), else the first titled.
    Window Under()
    {
        const Atom wmState = XInternAtom(display_, "WM_STATE", False);
        Window window = root_, titled = 0;
        for (int depth = 0; depth < 8; ++depth) {
            Window rootReturn = 0, child = 0;
            int rootX = 0, rootY = 0, x = 0, y = 0;
            unsigned int mask = 0;
            if (XQueryPointer(display_, window, &rootReturn, &child, &rootX, &rootY, &x, &y,
                              &mask) == 0 ||
                child == 0) {
                break;
            }
            window = child;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            const bool client = XGetWindowProperty(display_, window, wmState, 0, 0, False,
                                                   AnyPropertyType, &type, &format, &items, &after,
                                                   &data) == Success &&
                                type != None;
            if (data != nullptr) XFree(data);
            if (client) return window;
            char* name = nullptr;
            if (titled == 0 && XFetchName(display_, window, &name) != 0 && name != nullptr) {
                titled = window;
            }
            if (name != nullptr) XFree(name);
        }
        return titled;
    }

    static std::string Hex(Window window)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%lx", window);
        return text;
    }

    Window Search(Window parent, const std::string& title, Window except, int depth)
    {
        Window rootReturn = 0, parentReturn = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(display_, parent, &rootReturn, &parentReturn, &children, &count) == 0) {
            return 0;
        }
        // Children come bottom to top.
        for (unsigned int i = count; i-- > 0 && found == 0;) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display_, children[i], &attributes) == 0 ||
                attributes.map_state != IsViewable) {
                continue;
            }
            if (children[i] != except && HasTitle(children[i], title)) {
                found = children[i];
            } else if (depth < 2) {
                found = Search(children[i], title, except, depth + 1);
            }
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    bool HasTitle(Window window, const std::string& title)
    {
        char* name = nullptr;
        const bool same =
            XFetchName(display_, window, &name) != 0 && name != nullptr && title == name;
        if (name != nullptr) XFree(name);
        return same;
    }

    static void Log(const std::string& step) { std::printf("%.3f %s\n", NowMs(), step.c_str()); }

    Display* display_;
    Window root_;
};

}  // namespace

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("x11_drive: cannot open the X display (is DISPLAY set?)\n", stderr);
        return 2;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fputs("x11_drive: the X server has no XTEST extension\n", stderr);
        return 2;
    }
    XSetErrorHandler(IgnoreXError);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Driver driver(display);
    const std::vector<std::string> steps(argv + 1, argv + argc);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string& step = steps[i];
        const auto argument = [&](std::size_t n) {
            if (i + n >= steps.size()) Usage(step + " needs " + std::to_string(n) + " argument(s)");
            return argv[1 + i + n];
        };
        const auto optionalButton = [&]() -> unsigned int {
            if (i + 1 < steps.size() && std::isdigit(static_cast<unsigned char>(steps[i + 1][0]))) {
                return static_cast<unsigned int>(Number(argv[1 + ++i]));
            }
            return 1;
        };
        if (step == "find" || step == "other") {
            const bool other = step == "other";
            const std::string title = argument(1);
            const Window except = other ? static_cast<Window>(Number(argument(2))) : 0;
            i += other ? 2 : 1;
            driver.Flush();
            std::printf("0x%lx\n", driver.WaitFor(title, except));
        } else if (step == "at") {
            driver.At(static_cast<Window>(Number(argument(1))),
                      static_cast<int>(Number(argument(2))), static_cast<int>(Number(argument(3))));
            i += 3;
        } else if (step == "move") {
            driver.Move(static_cast<int>(Number(argument(1))),
                        static_cast<int>(Number(argument(2))));
            i += 2;
        } else if (step == "press" || step == "release") {
            driver.Button(optionalButton(), step == "press");
        } else if (step == "click") {
            const unsigned int button = optionalButton();
            driver.Button(button, true);
            driver.Button(button, false);
        } else if (step == "key") {
            driver.Key(argument(1));
            i += 1;
        } else if (step == "close") {
            driver.Close(static_cast<Window>(Number(argument(1))));
            i += 1;
        } else if (step == "sleep") {
            const long ms = Number(argument(1));
            i += 1;
            driver.Flush();
            usleep(static_cast<useconds_t>(ms * 1000));
        } else {
            Usage("unknown step " + step);
        }
    }
    driver.Sync();
    XCloseDisplay(display);
    return 0;
}
