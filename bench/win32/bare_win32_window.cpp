// The quiz's window as plain Win32 would build it with nothing of the quiz:
// the same five controls at the same places (pixels at 96 DPI), in the
// system's message font, with the same manifest. What quiz.exe's start-up and
// page turn are measured against under Wine. A click of the button destroys
// the window and builds a new one with a question's texts, as the quiz turns
// a page; closing the window ends the program.
#include <array>

#include "winsys/win32/control_ids.h"
#include "winsys/win32/windows_api.h"

namespace {

constexpr wchar_t ClassName[] = L"BareForm";
constexpr DWORD Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr int ButtonPlace = 4;  // the button's place among the five controls

struct BarePage {
    const wchar_t* Label;
    std::array<const wchar_t*, 3> Options;  // nullptr: hidden
    const wchar_t* Button;
};

constexpr BarePage Introduction{L"这是一个测试系统的简单实现", {}, L"开始使用"};
constexpr BarePage Question{
    L"第1题 贾宝玉的“第一次”给了谁?  ", {L"A 袭人 ", L"B 晴雯 ", L"C 黛玉 "}, L"下一题"};

struct Place {
    int Left, Top, Width, Height;
};

HINSTANCE module;
HFONT font;            // the message font, shared by every window
bool turning = false;  // a window destroyed for a page turn does not end the program
HWND current = nullptr;

bool AddControl(HWND window, const wchar_t* kind, const wchar_t* text, DWORD style, Place place,
                int controlPlace, bool visible)
{
    const HWND control = CreateWindowExW(
        0, kind, text != nullptr ? text : L"", WS_CHILD | style | (visible ? WS_VISIBLE : 0),
        place.Left, place.Top, place.Width, place.Height, window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(winsys::win32::ControlWindowId(controlPlace))),
        module, nullptr);
    if (control == nullptr) return false;
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return true;
}

HWND Build(const BarePage& page)
{
    RECT frame{0, 0, 508, 352};
    AdjustWindowRectEx(&frame, Style, FALSE, 0);
    const HWND window = CreateWindowExW(
        0, ClassName, L"Form1", Style, 204 + frame.left, 230 + frame.top, frame.right - frame.left,
        frame.bottom - frame.top, nullptr, nullptr, module, nullptr);
    if (window == nullptr) return nullptr;
    bool made = AddControl(window, L"STATIC", page.Label, SS_LEFT | SS_NOPREFIX, {40, 24, 433, 65},
                           0, true);
    for (int i = 0; i < 3; ++i) {
        const DWORD group = i == 0 ? WS_GROUP | WS_TABSTOP : 0;
        made = made &&
               AddControl(window, L"BUTTON", page.Options[i], BS_RADIOBUTTON | BS_MULTILINE | group,
                          {32, 104 + 56 * i, 441, 41}, 1 + i, page.Options[i] != nullptr);
    }
    made = made && AddControl(window, L"BUTTON", page.Button, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP,
                              {72, 288, 105, 33}, ButtonPlace, true);
    if (!made) {
        DestroyWindow(window);
        return nullptr;
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return window;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED &&
            LOWORD(wParam) == winsys::win32::ControlWindowId(ButtonPlace)) {
            turning = true;
            DestroyWindow(window);
            turning = false;
            current = Build(Question);
            if (current == nullptr) PostQuitMessage(1);
            return 0;
        }
        break;
    case WM_DESTROY:
        if (!turning) PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main()
{
    module = GetModuleHandleW(nullptr);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return 1;
    font = CreateFontIndirectW(&metrics.lfMessageFont);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = module;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = ClassName;
    if (font == nullptr || RegisterClassExW(&windowClass) == 0) return 1;
    current = Build(Introduction);
    if (current == nullptr) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(current, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    DeleteObject(font);
    return static_cast<int>(message.wParam);
}
