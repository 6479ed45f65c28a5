// The terminal back end of the program: the quiz on standard input and output.
#include <csignal>
#include <iostream>
#include <memory>

#include <unistd.h>

#include "term_window_system.h"

namespace winsys {

std::unique_ptr<WindowSystem> CreateWindowSystem()
{
    // A reader that has gone away must end the program through a failed
    // write and its report, not kill it with a signal.
    std::signal(SIGPIPE, SIG_IGN);
    return std::make_unique<term::TermWindowSystem>(
        std::cin, std::cout, std::cerr,
        term::TermWindowSystem::Options{.Interactive = isatty(STDIN_FILENO) == 1});
}

}  // namespace winsys
