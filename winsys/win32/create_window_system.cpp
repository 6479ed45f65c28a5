#include <cstdlib>
#include <memory>

#include "win32_window_system.h"

namespace winsys {

std::unique_ptr<WindowSystem> CreateWindowSystem()
{
    return std::make_unique<win32::Win32WindowSystem>(GetModuleHandleW(nullptr));
}

}  // namespace winsys

// The program's one error path catches every error at its event boundary,
// so std::terminate never runs; GCC's default handler, which would name the
// exception's type, links its whole demangler, far more than quiz.exe's
// size allows. This one ends the program as the default one does.
namespace __gnu_cxx {
void __verbose_terminate_handler()
{
    std::abort();
}
}  // namespace __gnu_cxx
