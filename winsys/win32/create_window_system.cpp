#include <memory>

#include "win32_window_system.h"

namespace winsys {

std::unique_ptr<WindowSystem> CreateWindowSystem()
{
    return std::make_unique<win32::Win32WindowSystem>(GetModuleHandleW(nullptr));
}

}  // namespace winsys
