// first_frame <program>: starts the program on the X display and ends it as
// soon as its window "Form1" is mapped and has drawn its first pixels (seen
// through the DAMAGE extension, not by polling). Prints the milliseconds from
// the start to that frame and the number of processes the program started
// that were still running once it had ended (a session bus autolaunched, say:
// they would make one start cost more than another's; they are ended here).
// For start-up benchmarks on a bare X server (no window manager); exits
// non-zero when no frame comes within 20 s.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

bool IsNamedForm1(Display* display, Window window)
{
    char* name = nullptr;
    const bool named = XFetchName(display, window, &name) != 0 && name != nullptr &&
                       std::strcmp(name, "Form1") == 0;
    if (name != nullptr) XFree(name);
    return named;
}

// A window watched may be gone by the time it is asked about: not an error here.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The processes whose parent is this one: as a subreaper it inherits what
// the program started and left behind.
std::vector<pid_t> Children()
{
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        if (pid <= 0) continue;
        // /proc/<pid>/stat: pid (name) state ppid ...; the name may hold
        // blanks and parentheses, so read from the last ')'.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2 &&
            parent == self) {
            children.push_back(pid);
        }
    }
    closedir(proc);
    return children;
}

// Reaps what has ended, then ends and reaps what still runs (and what that
// leaves as it ends); returns how many were running.
int EndLeftovers()
{
    std::set<pid_t> ended;
    for (;;) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        const std::vector<pid_t> left = Children();
        if (left.empty()) return static_cast<int>(ended.size());
        for (const pid_t pid : left) kill(pid, SIGKILL);  // nothing can hold the end up
        for (const pid_t pid : left) waitpid(pid, nullptr, 0);
        ended.insert(left.begin(), left.end());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: first_frame <program>\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    int damageEvent = 0, damageError = 0;
    if (display == nullptr || !XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fputs("first_frame: no X display with the DAMAGE extension\n", stderr);
        return 2;
    }
    XSetErrorHandler(IgnoreXError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    // What the program starts and leaves running becomes this process's child.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        char* childArgv[] = {argv[1], nullptr};
        execv(argv[1], childArgv);
        _exit(127);
    }

    std::set<Window> mapped;
    bool framed = false;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (!framed) {
        if (XPending(display) == 0 && poll(&connection, 1, 20000) <= 0) break;
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify) {
            // Watch every new top-level window from its creation, before it can draw.
            XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
        } else if (event.type == MapNotify) {
            mapped.insert(event.xmap.window);
        } else if (event.type == damageEvent + XDamageNotify) {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            framed = mapped.contains(damage.drawable) && IsNamedForm1(display, damage.drawable);
            XDamageSubtract(display, damage.damage, None, None);
        }
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    const int leftovers = EndLeftovers();
    XCloseDisplay(display);
    if (!framed) {
        std::fputs("first_frame: no frame of Form1 within 20 s\n", stderr);
        return 1;
    }
    std::printf("%.2f %d\n", ms, leftovers);
    return 0;
}
