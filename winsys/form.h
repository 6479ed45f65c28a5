#pragma once

#include "window_design.h"

namespace winsys {

// The object behind a window: it outlives every load and unload of its
// window. The window system calls it for the only two events a program
// handles; everything else takes the window system's default handling.
class Form {
public:
    virtual const WindowDesign& Design() const = 0;

    // Raised on every load, after the window and its controls exist and
    // before the window is displayed.
    virtual void OnLoad() = 0;

    // Raised when a command button is pressed, by mouse or keyboard.
    virtual void OnClick(ControlId control) = 0;

protected:
    Form() = default;
    Form(const Form&) = default;
    Form& operator=(const Form&) = default;
    ~Form() = default;
};

}  // namespace winsys
