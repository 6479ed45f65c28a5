// The quiz on Linux runs over Qt.
#include <cstdio>
#include <cstdlib>

#include "qt_window_system.h"

namespace winsys {

namespace {

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

std::unique_ptr<WindowSystem> CreateWindowSystem()
{
    // Without a display Qt would abort with a core dump; say why instead.
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY") && !IsSet("QT_QPA_PLATFORM")) {
        std::fputs(
            "quiz: no display to open the window on (neither DISPLAY nor "
            "WAYLAND_DISPLAY is set)\n",
            stderr);
        std::exit(NoDisplayExitStatus);
    }
    return std::make_unique<QtWindowSystem>();
}

}  // namespace winsys
