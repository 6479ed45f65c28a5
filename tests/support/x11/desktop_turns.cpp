// desktop_turns: drives a quiz program's page turns on a real X desktop (a
// window manager running) and watches them from the X server's events.
//
//   desktop_turns [OPTIONS] -- COMMAND [ARG...]
//
// It maps a window of its own first (the "foreign" program, which has the
// focus when the quiz starts), runs COMMAND, and then, page by page, waits
// for the quiz's newest window to be mapped and active and acts on it
// through XTEST as a user would. A page is a new top-level window of the
// quiz (WM_CLASS matching --class). From the events it counts:
//   - gaps: moments with no mapped quiz window between the first map and
//     the close;
//   - foreign / no active window: _NET_ACTIVE_WINDOW naming anything but a
//     quiz window, or nothing, in the same span;
//   - keys: where each KeyPress the user typed went (a quiz window, the
//     foreign window, elsewhere);
//   - per turn, the milliseconds from the press to the new window's first
//     pixels (DAMAGE) and the length of any gap.
//
// Options:
//   --class NAME      the quiz windows' WM_CLASS class (case-insensitive)
//   --button X,Y      the button's centre, pixels from the client's origin
//   --pages N         presses to make (default 12: page 0 to the result)
//   --mode MODE       press: one click a page, the next at least
//                       --double-click-ms after the last, with Shift typed
//                       at 1 to 70 ms after each release;
//                     double:GAP  a double click a page, GAP ms between the
//                       clicks (0: all four events sent at once);
//                     keys:SCRIPT  per page (separated by '/') the keys to
//                       type, blank-separated X key names (Return, Down...)
//   --double-click-ms N   the program's double-click time (default 500)
//   --close alt+F4|wm|none   how to close on the last page: Alt+F4 typed
//                     (input, so it is handled after every earlier press),
//                     WM_DELETE_WINDOW from the window manager's side, or
//                     not at all (COMMAND ends the program itself)
//   --times FILE      append per turn "first_frame_ms gap_ms" lines
//
// Exit status: 0 when every check held (the command's own status 0
// included), 1 otherwise, 2 for bad usage or no X display with XTEST.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Options {
    std::string WindowClass;
    int ButtonX = -1, ButtonY = -1;
    int Pages = 12;
    std::string Mode = "press";
    int DoubleClickMs = 500;
    std::string Close = "alt+F4";
    std::string TimesFile;
    std::vector<char*> Command;
};

// The limit on any one wait: only so that a broken program cannot hang the test.
constexpr auto WaitLimit = std::chrono::seconds(60);

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct Turn {
    Clock::time_point Press;
    std::optional<double> FirstFrameMs;
    double GapMs = 0;
};

class Desktop {
public:
    Desktop(Display* display, const Options& options) : x_(display), options_(options)
    {
        root_ = DefaultRootWindow(x_);
        activeAtom_ = XInternAtom(x_, "_NET_ACTIVE_WINDOW", False);
        wmCheckAtom_ = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
        protocolsAtom_ = XInternAtom(x_, "WM_PROTOCOLS", False);
        deleteAtom_ = XInternAtom(x_, "WM_DELETE_WINDOW", False);
        int error = 0;
        XDamageQueryExtension(x_, &damageEvent_, &error);
        XSelectInput(x_, root_, SubstructureNotifyMask | PropertyChangeMask);
        shiftKey_ = XKeysymToKeycode(x_, XK_Shift_L);
    }

    bool Check(bool holds, const std::string& what)
    {
        if (!holds) {
            std::printf("FAIL: %s\n", what.c_str());
            failed_ = true;
        }
        return holds;
    }
    bool Failed() const { return failed_; }

    // The window manager is up: it has set _NET_SUPPORTING_WM_CHECK.
    bool WaitForWindowManager()
    {
        return PumpUntil([&] { return HasProperty(root_, wmCheckAtom_); }, "a window manager");
    }

    // The other program: a plain window that takes the focus and counts the
    // keys it gets.
    bool MapForeign()
    {
        XSetWindowAttributes attributes{};
        attributes.event_mask = KeyPressMask | StructureNotifyMask;
        attributes.background_pixel = WhitePixel(x_, DefaultScreen(x_));
        foreign_ = XCreateWindow(x_, root_, 700, 500, 300, 200, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWEventMask | CWBackPixel, &attributes);
        XStoreName(x_, foreign_, "another program");
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints(x_, foreign_, &hints);
        XMapWindow(x_, foreign_);
        // A window mapped while the manager is still starting is not focused:
        // ask for the focus as a pager would, until it is given.
        const auto limit = Clock::now() + WaitLimit;
        while (active_ != foreign_ && Clock::now() < limit) {
            RequestActive(foreign_);
            PumpFor(std::chrono::milliseconds(100));
        }
        return Check(active_ == foreign_, "the other program is active");
    }

    bool Start(std::vector<char*> command)
    {
        command.push_back(nullptr);
        child_ = fork();
        if (child_ == 0) {
            execvp(command[0], command.data());
            std::perror(command[0]);
            _exit(127);
        }
        return child_ > 0;
    }

    // Page `page`'s window (the page-th quiz window mapped) is mapped and active.
    bool WaitForPage(std::size_t page)
    {
        const bool shown = PumpUntil(
            [&] {
                return pages_.size() > page + 1 ||  // a page too many: fails at once
                       (pages_.size() > page && mapped_.contains(pages_[page]) &&
                        active_ == pages_[page]);
            },
            "the window of page " + std::to_string(page));
        return Check(shown && pages_.size() == page + 1,
                     "page " + std::to_string(page) + " is the quiz's window number " +
                         std::to_string(pages_.size()));
    }

    void Press(std::size_t page)
    {
        Click(page);
        XFlush(x_);
        TypeShiftAfterPress();
    }

    void DoubleClick(std::size_t page, int gapMs)
    {
        Click(page);
        if (gapMs > 0) {
            XFlush(x_);
            PumpFor(std::chrono::milliseconds(gapMs));
        }
        Click(page, false);
        XFlush(x_);
    }

    void TypeKeys(const std::string& names)
    {
        std::istringstream words(names);
        for (std::string name; words >> name;) {
            const KeySym symbol = XStringToKeysym(name.c_str());
            const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(x_, symbol);
            if (!Check(code != 0, "a key named " + name)) continue;
            XTestFakeKeyEvent(x_, code, True, CurrentTime);
            XTestFakeKeyEvent(x_, code, False, CurrentTime);
            ++keysTyped_;
        }
        XSync(x_, False);
    }

    // Ends the quiz from its last page; `how` as --close.
    void Close(std::size_t page)
    {
        closing_ = true;
        const Window window = pages_[page];
        if (options_.Close == "none") return;
        if (options_.Close == "wm") {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocolsAtom_;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(deleteAtom_);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(x_, window, False, NoEventMask, &event);
        } else {
            const KeyCode alt = XKeysymToKeycode(x_, XK_Alt_L);
            const KeyCode f4 = XKeysymToKeycode(x_, XK_F4);
            XTestFakeKeyEvent(x_, alt, True, CurrentTime);
            XTestFakeKeyEvent(x_, f4, True, CurrentTime);
            XTestFakeKeyEvent(x_, f4, False, CurrentTime);
            XTestFakeKeyEvent(x_, alt, False, CurrentTime);
        }
        XSync(x_, False);
    }

    // Waits for the command's end; its status.
    int WaitForExit()
    {
        if (!failed_) PumpUntil([&] { return exited_; }, "the program to end");
        if (!exited_) {
            kill(child_, SIGKILL);
            waitpid(child_, &status_, 0);
            return -1;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }

    void Report(std::size_t expectedWindows)
    {
        XSync(x_, False);
        Pump();
        std::printf(
            "quiz windows %zu, gaps %d (%.1f ms), foreign active %d (%.1f ms), no active %d "
            "(%.1f ms), keys typed %d: in the quiz %d, to the other program %d, elsewhere %d\n",
            pages_.size(), gaps_, Ms(gapTime_), foreignActive_, Ms(foreignTime_), noActive_,
            Ms(noActiveTime_), keysTyped_, keysInQuiz_, keysForeign_,
            keysTyped_ - keysInQuiz_ - keysForeign_);
        Check(pages_.size() == expectedWindows,
              std::to_string(pages_.size()) + " quiz windows, not " +
                  std::to_string(expectedWindows));
        Check(gaps_ == 0, "no moment without a mapped quiz window");
        Check(foreignActive_ == 0, "no other window active during the quiz");
        // Not checked: openbox clears _NET_ACTIVE_WINDOW between the old
        // window's FocusOut and the new one's FocusIn even when the focus
        // moves straight from one to the other; the keys count shows where
        // the focus really was.
        Check(keysInQuiz_ == keysTyped_, "every key typed went to the quiz");
        Check(fixedSize_, "every quiz window has a fixed size (WM_NORMAL_HINTS min = max)");
        if (!options_.TimesFile.empty()) {
            if (FILE* file = std::fopen(options_.TimesFile.c_str(), "a")) {
                for (const Turn& turn : turns_) {
                    if (turn.FirstFrameMs) {
                        std::fprintf(file, "%.3f %.3f\n", *turn.FirstFrameMs, turn.GapMs);
                    }
                }
                std::fclose(file);
            }
        }
    }

private:
    void RequestActive(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = activeAtom_;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // from a pager
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(x_);
    }

    bool HasProperty(Window window, Atom property)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool has = XGetWindowProperty(x_, window, property, 0, 1, False, AnyPropertyType,
                                            &type, &format, &count, &after, &data) == Success &&
                         type != None;
        if (data != nullptr) XFree(data);
        return has;
    }

    Window ActiveWindow()
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window active = None;
        if (XGetWindowProperty(x_, root_, activeAtom_, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &data) == Success &&
            data != nullptr && count == 1 && format == 32) {
            active = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        }
        if (data != nullptr) XFree(data);
        return active;
    }

    bool IsQuiz(Window window)
    {
        if (const auto known = classes_.find(window); known != classes_.end()) {
            return known->second;
        }
        XClassHint hint{};
        if (XGetClassHint(x_, window, &hint) == 0) return false;  // not set yet
        const bool quiz = hint.res_class != nullptr &&
                          Lower(hint.res_class) == Lower(options_.WindowClass);
        if (hint.res_name != nullptr) XFree(hint.res_name);
        if (hint.res_class != nullptr) XFree(hint.res_class);
        classes_[window] = quiz;
        return quiz;
    }

    bool HasFixedSize(Window window)
    {
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints(x_, window, &hints, &supplied) == 0) return false;
        return (hints.flags & PMinSize) != 0 && (hints.flags & PMaxSize) != 0 &&
               hints.min_width == hints.max_width && hints.min_height == hints.max_height;
    }

    // The span the checks cover: from the first quiz window active to the close.
    bool Watching() const { return quizActive_ && !closing_; }

    void SetActive(Window active)
    {
        const auto now = Clock::now();
        if (Watching()) {
            if (active_ == None) noActiveTime_ += now - activeSince_;
            else if (!quizWindows_.contains(active_)) foreignTime_ += now - activeSince_;
            if (active == None) ++noActive_;
            else if (!IsQuiz(active)) ++foreignActive_;
        }
        active_ = active;
        activeSince_ = now;
        if (quizWindows_.contains(active)) quizActive_ = true;
    }

    void Handle(XEvent& event)
    {
        const auto now = Clock::now();
        switch (event.type) {
        case CreateNotify: {
            const Window window = event.xcreatewindow.window;
            XSelectInput(x_, window, StructureNotifyMask | KeyPressMask);
            if (damageEvent_ != 0) damages_[window] = XDamageCreate(x_, window, XDamageReportNonEmpty);
            break;
        }
        case MapNotify:
            if (event.xmap.event != event.xmap.window) break;  // seen from its parent
            if (event.xmap.window == foreign_ || !IsQuiz(event.xmap.window)) break;
            if (!quizWindows_.contains(event.xmap.window)) {
                quizWindows_.insert(event.xmap.window);
                pages_.push_back(event.xmap.window);
                fixedSize_ = fixedSize_ && HasFixedSize(event.xmap.window);
            }
            if (mapped_.empty() && Watching() && gapOpen_) {
                const double gap = Ms(now - gapSince_);
                gapTime_ += now - gapSince_;
                if (!turns_.empty()) turns_.back().GapMs += gap;
            }
            gapOpen_ = false;
            mapped_.insert(event.xmap.window);
            break;
        case UnmapNotify:
        case DestroyNotify: {
            const Window window =
                event.type == UnmapNotify ? event.xunmap.window : event.xdestroywindow.window;
            const Window reporter =
                event.type == UnmapNotify ? event.xunmap.event : event.xdestroywindow.event;
            if (reporter != window) break;
            if (mapped_.erase(window) != 0 && mapped_.empty() && Watching()) {
                ++gaps_;
                gapOpen_ = true;
                gapSince_ = now;
            }
            break;
        }
        case PropertyNotify:
            if (event.xproperty.window == root_ && event.xproperty.atom == activeAtom_) {
                SetActive(ActiveWindow());
            }
            break;
        case KeyPress:
            if (closing_) break;
            if (event.xkey.window == foreign_) ++keysForeign_;
            else if (quizWindows_.contains(event.xkey.window)) ++keysInQuiz_;
            break;
        default:
            if (damageEvent_ != 0 && event.type == damageEvent_ + XDamageNotify) {
                const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
                XDamageSubtract(x_, damage.damage, None, None);
                if (!turns_.empty() && !turns_.back().FirstFrameMs && pages_.size() >= 2 &&
                    damage.drawable == pages_.back() && mapped_.contains(damage.drawable)) {
                    turns_.back().FirstFrameMs = Ms(now - turns_.back().Press);
                }
            }
            break;
        }
    }

    void Pump()
    {
        while (XPending(x_) > 0) {
            XEvent event;
            XNextEvent(x_, &event);
            Handle(event);
        }
        if (!exited_ && child_ > 0 && waitpid(child_, &status_, WNOHANG) == child_) {
            exited_ = true;
        }
    }

    // Handles events until `done` holds; false after WaitLimit.
    template <class Condition>
    bool PumpUntil(Condition done, const std::string& what)
    {
        const auto limit = Clock::now() + WaitLimit;
        for (;;) {
            Pump();
            if (done()) return true;
            if (Clock::now() > limit) {
                std::printf("FAIL: gave up waiting for %s\n", what.c_str());
                failed_ = true;
                return false;
            }
            pollfd connection{ConnectionNumber(x_), POLLIN, 0};
            poll(&connection, 1, 5);
        }
    }

    void PumpFor(Clock::duration span)
    {
        const auto until = Clock::now() + span;
        while (Clock::now() < until) {
            Pump();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - Clock::now());
            pollfd connection{ConnectionNumber(x_), POLLIN, 0};
            poll(&connection, 1, static_cast<int>(std::max<long>(0, std::min<long>(left.count(), 5))));
        }
    }

    // A click at the button of page `page`'s window. A new press waits out the
    // double-click time since the last one, unless it is the second of a
    // double click.
    void Click(std::size_t page, bool first = true)
    {
        if (first && lastPress_) {
            PumpFor(*lastPress_ + std::chrono::milliseconds(options_.DoubleClickMs + 100) -
                    Clock::now());
        }
        // The second click goes where the first went: its window may be gone.
        if (first) {
            Window child = None;
            XTranslateCoordinates(x_, pages_[page], root_, options_.ButtonX, options_.ButtonY,
                                  &clickX_, &clickY_, &child);
        }
        XTestFakeMotionEvent(x_, -1, clickX_, clickY_, CurrentTime);
        XTestFakeButtonEvent(x_, 1, True, CurrentTime);
        XTestFakeButtonEvent(x_, 1, False, CurrentTime);
        if (first) {
            lastPress_ = Clock::now();
            turns_.push_back({*lastPress_, std::nullopt, 0});
        }
    }

    // Shift, harmless wherever it lands, typed at 1 to 70 ms after a press.
    void TypeShiftAfterPress()
    {
        static constexpr int Offsets[] = {1, 3, 6, 10, 15, 20, 25, 30, 40, 50, 60, 70};
        const auto pressed = Clock::now();
        for (const int offset : Offsets) {
            PumpFor(pressed + std::chrono::milliseconds(offset) - Clock::now());
            // Every window made so far watched before the key goes out.
            XSync(x_, False);
            Pump();
            XTestFakeKeyEvent(x_, shiftKey_, True, CurrentTime);
            XTestFakeKeyEvent(x_, shiftKey_, False, CurrentTime);
            XFlush(x_);
            ++keysTyped_;
        }
        XSync(x_, False);
    }

    Display* x_;
    const Options& options_;
    Window root_;
    Atom activeAtom_, wmCheckAtom_, protocolsAtom_, deleteAtom_;
    int damageEvent_ = 0;
    KeyCode shiftKey_;
    Window foreign_ = None;
    pid_t child_ = -1;
    int status_ = 0;
    bool exited_ = false;
    bool failed_ = false;
    bool closing_ = false;
    bool fixedSize_ = true;
    bool quizActive_ = false;
    int clickX_ = 0, clickY_ = 0;

    std::map<Window, bool> classes_;
    std::map<Window, Damage> damages_;
    std::set<Window> quizWindows_;
    std::vector<Window> pages_;  // in the order first mapped
    std::set<Window> mapped_;
    Window active_ = None;
    Clock::time_point activeSince_ = Clock::now();
    std::optional<Clock::time_point> lastPress_;
    std::vector<Turn> turns_;

    int gaps_ = 0;
    bool gapOpen_ = false;
    Clock::time_point gapSince_;
    Clock::duration gapTime_{};
    int foreignActive_ = 0;
    Clock::duration foreignTime_{};
    int noActive_ = 0;
    Clock::duration noActiveTime_{};
    int keysTyped_ = 0, keysInQuiz_ = 0, keysForeign_ = 0;
};

std::vector<std::string> SplitPages(const std::string& script)
{
    std::vector<std::string> pages;
    std::size_t start = 0;
    for (std::size_t end; (end = script.find('/', start)) != std::string::npos; start = end + 1) {
        pages.push_back(script.substr(start, end - start));
    }
    pages.push_back(script.substr(start));
    return pages;
}

int Usage()
{
    std::fputs(
        "usage: desktop_turns --class NAME --button X,Y [--pages N] [--mode press|double:GAP|"
        "keys:SCRIPT]\n"
        "                     [--double-click-ms N] [--close alt+F4|wm|none] [--times FILE] -- COMMAND...\n",
        stderr);
    return 2;
}

std::optional<Options> Parse(int argc, char** argv)
{
    Options options;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
        if (i + 1 >= argc) return std::nullopt;
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--class") options.WindowClass = value;
        else if (name == "--button") {
            if (std::sscanf(value.c_str(), "%d,%d", &options.ButtonX, &options.ButtonY) != 2) {
                return std::nullopt;
            }
        } else if (name == "--pages") options.Pages = std::atoi(value.c_str());
        else if (name == "--mode") options.Mode = value;
        else if (name == "--double-click-ms") options.DoubleClickMs = std::atoi(value.c_str());
        else if (name == "--close") options.Close = value;
        else if (name == "--times") options.TimesFile = value;
        else return std::nullopt;
    }
    for (++i; i < argc; ++i) options.Command.push_back(argv[i]);
    if (options.WindowClass.empty() || options.Command.empty() || options.Pages < 1) {
        return std::nullopt;
    }
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    const auto options = Parse(argc, argv);
    if (!options) return Usage();
    Display* display = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (display == nullptr || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fputs("desktop_turns: no X display with the XTEST extension\n", stderr);
        return 2;
    }
    XSetErrorHandler(IgnoreXError);
    Desktop desktop(display, *options);
    if (!desktop.WaitForWindowManager() || !desktop.MapForeign() ||
        !desktop.Start(options->Command)) {
        return 1;
    }

    const std::size_t pages = static_cast<std::size_t>(options->Pages);
    const bool pressing = options->Mode == "press" || options->Mode.starts_with("double:");
    if (pressing && options->ButtonX < 0) return Usage();
    const std::vector<std::string> script =
        options->Mode.starts_with("keys:") ? SplitPages(options->Mode.substr(5))
                                           : std::vector<std::string>{};
    for (std::size_t page = 0; page < pages; ++page) {
        if (!desktop.WaitForPage(page)) break;
        if (options->Mode == "press") {
            desktop.Press(page);
        } else if (options->Mode.starts_with("double:")) {
            desktop.DoubleClick(page, std::atoi(options->Mode.c_str() + 7));
        } else if (!script.empty()) {
            desktop.TypeKeys(page < script.size() ? script[page] : "");
        } else {
            return Usage();
        }
    }
    if (!desktop.Failed() && desktop.WaitForPage(pages)) desktop.Close(pages);
    const int status = desktop.WaitForExit();
    desktop.Report(pages + 1);
    desktop.Check(status == 0, "the program's exit status is 0, not " + std::to_string(status));
    XCloseDisplay(display);
    if (desktop.Failed()) return 1;
    std::printf("ok: %zu pages turned as one window each, seamlessly\n", pages);
    return 0;
}
