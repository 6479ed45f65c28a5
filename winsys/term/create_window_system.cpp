// The terminal back end of the program: the quiz on standard input and output.
#include <csignal>
#include <iostream>
#include <memory>

#include <unistd.h>

#include "descriptor_input.h"
#include "term_window_system.h"

namespace winsys {

std::unique_ptr<WindowSystem> CreateWindowSystem()
{
    // A reader that has gone away must end the program through a failed
    // write and its report, not kill it with a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // Standard input read directly: std::cin takes a read error for the end
    // of input, and the program must not report a failure as a normal end.
    // Like std::cin, it lives as long as the program.
    static term::DescriptorInput standardInput(STDIN_FILENO);
    static std::istream in(&standardInput);
    return std::make_unique<term::TermWindowSystem>(
        in, std::cout, std::cerr,
        term::TermWindowSystem::Options{.Interactive = isatty(STDIN_FILENO) == 1});
}

}  // namespace winsys
