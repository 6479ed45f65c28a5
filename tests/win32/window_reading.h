#pragma once

// Reading another program's windows from outside, as its user's tools do:
// for the Win32 test drivers (quiz_driver, the conformance host).
#include <string>
#include <vector>

#include "winsys/win32/windows_api.h"

namespace win32_testing {

inline std::u16string Text(HWND window)
{
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied =
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    return std::u16string(text.begin(), text.begin() + copied);
}

inline std::wstring ClassName(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// The visible top-level windows of one process, as EnumWindows finds them.
struct WindowSearch {
    DWORD Process;
    std::vector<HWND> Found;
};

inline BOOL CALLBACK CollectWindow(HWND window, LPARAM data)
{
    auto& search = *reinterpret_cast<WindowSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search.Process && IsWindowVisible(window)) search.Found.push_back(window);
    return TRUE;
}

}  // namespace win32_testing
