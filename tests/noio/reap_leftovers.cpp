// reap_leftovers <command...>: runs the command as a child subreaper, so that
// every process it starts and leaves behind (a daemon that detached with
// setsid and a double fork, too) becomes our child once its parent is gone.
// When the command has ended, each process still running is named on
// standard error ("left running: <pid> <command line>") and killed, so that
// a tracer following them all can end. SIGTERM, SIGINT or SIGHUP kills the
// command and then does the same. Exits with the command's status, or
// LeftRunningStatus when anything outlived it.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int LeftRunningStatus = 3;

volatile std::sig_atomic_t stopAsked = 0;

void AskToStop(int) { stopAsked = 1; }

// The children of this process that are still listed in /proc.
std::vector<pid_t> Children()
{
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    const std::string self = std::to_string(getpid());
    while (const dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat("/proc/" + name + "/stat");
        const std::string line((std::istreambuf_iterator<char>(stat)), {});
        // pid (comm) state ppid ...: comm may hold blanks and parentheses.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        char ppid[32] = {};
        if (std::sscanf(line.c_str() + close + 1, " %c %31s", &state, ppid) == 2 && self == ppid &&
            state != 'Z') {
            children.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    closedir(proc);
    return children;
}

std::string CommandLine(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(file)), {});
    for (char& c : text) {
        if (c == '\0') c = ' ';
    }
    return text;
}

// Reaps what has ended; true while some child still runs.
bool ChildrenRemain()
{
    for (;;) {
        const pid_t pid = waitpid(-1, nullptr, WNOHANG);
        if (pid > 0) continue;
        return pid == 0;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: reap_leftovers <command...>\n", stderr);
        return 2;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("reap_leftovers: PR_SET_CHILD_SUBREAPER");
        return 2;
    }
    struct sigaction stop {};
    stop.sa_handler = AskToStop;  // no SA_RESTART: waitpid returns on the signal
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &stop, nullptr);
    const pid_t command = fork();
    if (command < 0) {
        std::perror("reap_leftovers: fork");
        return 2;
    }
    if (command == 0) {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &standard, nullptr);
        execvp(argv[1], argv + 1);
        std::perror("reap_leftovers: exec");
        _exit(127);
    }
    int status = 0;
    while (waitpid(command, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("reap_leftovers: waitpid");
            return 2;
        }
        if (stopAsked) kill(command, SIGKILL);
    }
    const int commandStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

    std::set<pid_t> killed;
    while (ChildrenRemain()) {
        for (const pid_t child : Children()) {
            if (!killed.insert(child).second) continue;
            std::fprintf(stderr, "left running: %d %s\n", static_cast<int>(child),
                         CommandLine(child).c_str());
            kill(child, SIGKILL);
        }
        // A child seen by waitpid but not yet in the listing: look again.
        usleep(10000);
    }
    return !killed.empty() ? LeftRunningStatus : commandStatus;
}
