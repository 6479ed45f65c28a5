// The program takes no command line: whatever it is given is ignored.
#include "form1.h"

int main()
{
    auto windowSystem = winsys::CreateWindowSystem();
    const int status = window::StartUp(*windowSystem);
    if (status == winsys::RunGoesOn) {
        // The host's event loop (a browser's) runs the program on after main
        // has returned: the window system lives as long as the page.
        static_cast<void>(windowSystem.release());
    }
    return status;
}
