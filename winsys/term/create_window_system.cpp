// The terminal back end of the program: the quiz on standard input and output.
#include <csignal>
#include <iostream>
#include <memory>
#include <string>

#include <unistd.h>

#include "codeset.h"
#include "descriptor_input.h"
#include "term_window_system.h"

namespace winsys {

namespace {

// The name as the user may read it: a locale file could hold any bytes, and
// none of them must reach the terminal as a control.
std::string Printable(const std::string& name)
{
    std::string shown;
    for (const char c : name) shown += c >= ' ' && c <= '~' ? c : '?';
    return shown;
}

// The codeset of the user's locale; UTF-8, after a warning, where the C
// library cannot convert to it.
term::OutputCodeset TerminalCodeset()
{
    const std::string name = term::EnvironmentCodeset();
    if (name.empty()) return {};
    if (auto codeset = term::OutputCodeset::Named(name)) return *codeset;
    std::cerr << "quiz-text: 警告：无法转换为终端的字符集 " << Printable(name)
              << "，以 UTF-8 输出\n";
    return {};
}

}  // namespace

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
        term::TermWindowSystem::Options{.Interactive = isatty(STDIN_FILENO) == 1,
                                        .Codeset = TerminalCodeset()});
}

}  // namespace winsys
