#pragma once

#include "windows_api.h"

namespace winsys::win32 {

// DPI of the screen as the system reports it to every program: what
// SystemParametersInfo sizes are in.
UINT SystemDpi();

// DPI the window runs at: its monitor's under per-monitor awareness (Windows
// 10 1607 and later), the system's otherwise.
UINT WindowDpi(HWND window);

// The outer rectangle for a client rectangle, at `dpi`.
void AdjustForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi);

// The system's message font at `dpi`; the caller deletes it. Throws
// RunTimeError when the system gives none.
HFONT CreateMessageFont(UINT dpi);

}  // namespace winsys::win32
