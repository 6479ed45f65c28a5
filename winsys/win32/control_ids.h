#pragma once

#include "winsys/window_design.h"

namespace winsys::win32 {

// The child-window id of a control: its place in the design plus an offset
// that keeps clear of IDOK and IDCANCEL, which the dialog manager sends for
// Enter and Escape. Automation finds controls by these ids.
inline constexpr int FirstControlWindowId = 100;

constexpr int ControlWindowId(ControlId control)
{
    return FirstControlWindowId + static_cast<int>(control);
}

}  // namespace winsys::win32
