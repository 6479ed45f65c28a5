/*
 * Finds the DPI of the screen or a window and sizes frames and the message font for it. The
 * per-DPI USER32 functions are looked up by name at run time, so the program does not need them to
 * start; where one is absent, the older system-wide call takes its place.
 */
#include "dpi.h"

#include "last_error.h"

namespace winsys::win32 {

namespace {

constexpr UINT DefaultDpi = 96;

// A USER32 function that older Windows lacks, or nullptr there.
template <class Function>
Function User32Function(const char* name)
{
    // GetModuleHandleW adds no reference to the module, so there is nothing to free.
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return nullptr;
    // Through void(*)() so that the compiler accepts the cast of FARPROC.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using SystemParametersInfoForDpiFunction = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);

}  // namespace

UINT SystemDpi()
{
    const HDC screen = GetDC(nullptr);
    if (screen == nullptr) return DefaultDpi;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : DefaultDpi;
}

UINT WindowDpi(HWND window)
{
    const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    if (getDpiForWindow != nullptr) {
        // GetDpiForWindow returns 0 for an invalid window handle; the system's DPI then stands in.
        if (const UINT dpi = getDpiForWindow(window); dpi != 0) return dpi;
    }
    return SystemDpi();
}

void AdjustForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi)
{
    const auto adjustForDpi =
        User32Function<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
    // FALSE means the window has no menu bar to allow for. The older call takes no DPI, so there
    // the frame comes out at the system's own size.
    const BOOL adjusted = adjustForDpi != nullptr
                              ? adjustForDpi(&rect, style, FALSE, exStyle, dpi)
                              : AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    if (!adjusted) throw LastError("AdjustWindowRectEx");
}

HFONT CreateMessageFont(UINT dpi)
{
    const auto parametersForDpi =
        User32Function<SystemParametersInfoForDpiFunction>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // A lookup that succeeds but whose call fails also takes the fallback. The height is then
    // rescaled: -12 at a system DPI of 96 becomes -18 for 144, the sign being kept.
    if (parametersForDpi == nullptr ||
        !parametersForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
            throw LastError("SystemParametersInfoW(SPI_GETNONCLIENTMETRICS)");
        }
        // Those metrics are at the system's DPI.
        metrics.lfMessageFont.lfHeight = MulDiv(
            metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
    }
    const HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    if (font == nullptr) throw LastError("CreateFontIndirectW");
    return font;
}

}  // namespace winsys::win32
