// The program takes no command line: whatever it is given is ignored.
#include "form1.h"

int main()
{
    auto windowSystem = winsys::CreateWindowSystem();
    return window::StartUp(*windowSystem);
}
