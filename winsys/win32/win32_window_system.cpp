#include "win32_window_system.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>

#include "caption.h"
#include "control_ids.h"
#include "dpi.h"
#include "last_error.h"
#include "winsys/run_time_error.h"
#include "winsys/twips.h"

namespace winsys::win32 {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 text is UTF-16");

// The system's dialog class: assistive technology announces the window as a
// dialog. Each window is subclassed to WindowProc, with the dialog manager's
// own procedure as its default handling.
constexpr wchar_t WindowClassName[] = L"#32770";
// A fixed border and no maximise box: nothing moves the controls, so a
// resized window would only strand them.
constexpr DWORD WindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD WindowExStyle = 0;
constexpr WORD IconResource = 1;
// Posted by an activated window to itself: the unloaded windows go once the
// activation, and whatever the system does with it, is complete.
constexpr UINT RetireMessage = WM_APP + 1;
// A manager that refuses the new page: it is active as the program made
// it, and the old page goes this late all the same. A loaded manager takes
// tens of ms to map a window, KWin beside a full test run 267 ms once, and
// on a machine short of cores hundreds:
// where one has taken longer to offer a window the focus, the wait is
// three times that, up to the most.
constexpr DWORD ManagerTimeoutLeastMs = 500;
constexpr DWORD ManagerTimeoutMostMs = 750;
// How long the old page stays once the manager has focused the new one:
// the manager takes note of the focus it gave a moment later. On a machine
// with no processor time to spare, the manager may wait for a processor
// that long and more: IceWM, reading the old page gone before it has noted
// the focus, focuses a window of its own.
constexpr DWORD ManagerGraceMs = 3;
constexpr DWORD SaturatedGraceMs = 20;
// Saturated: less than 1/8 of the processors' time went idle.
constexpr ULONGLONG SaturatedIdleShareInverse = 8;
// How long the old page stays once the manager has focused it instead of the
// new page: the manager may not have mapped the new one yet.
constexpr DWORD RefusedGraceMs = 30;

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

int Pixels(int twips, UINT dpi) { return TwipsToPixels(twips, static_cast<int>(dpi)); }

// The control's own style, whatever its parent's: a window being loaded is
// not displayed yet.
bool HasStyle(HWND control, DWORD style)
{
    return (static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE)) & style) == style;
}

bool IsInput(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

bool IsKey(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }

// Wine hands activation to the X window manager; Windows does it at once.
bool WindowManagerActivates()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Whether the desktop is KDE's (XDG_CURRENT_DESKTOP lists "KDE"): KWin
// names a window "Form1 <2>" while another managed window of that caption is
// up, judged once, as it manages the new one.
bool DesktopNumbersCaptions()
{
    wchar_t value[256];
    const DWORD length = GetEnvironmentVariableW(L"XDG_CURRENT_DESKTOP", value, 256);
    if (length == 0 || length >= 256) return false;
    const std::wstring_view desktops(value, length);
    for (std::size_t at = 0; at <= desktops.size();) {
        const std::size_t end = std::min(desktops.find(L':', at), desktops.size());
        if (desktops.substr(at, end - at) == L"KDE") return true;
        at = end + 1;
    }
    return false;
}

// How Wine asks a window whether it takes the focus an X window manager
// offers it (WM_TAKE_FOCUS): a press on the menu, which no user makes on a
// window without one.
bool IsManagerFocusing(LPARAM lParam)
{
    return LOWORD(lParam) == HTMENU && HIWORD(lParam) == WM_LBUTTONDOWN;
}

bool IsArrowKey(WPARAM key)
{
    return key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT;
}

// Option buttons are checked by the back end, never by the button itself: an
// auto radio button would check itself on its first focus.
DWORD ControlStyle(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Label:
        return SS_LEFT | SS_NOPREFIX;  // SS_LEFT wraps at the box's width
    case ControlKind::OptionButton:
        return BS_RADIOBUTTON | BS_MULTILINE;
    case ControlKind::CommandButton:
        return BS_PUSHBUTTON | WS_TABSTOP;
    }
    return 0;
}

}  // namespace

Win32WindowSystem* Win32WindowSystem::instance_ = nullptr;
WNDPROC Win32WindowSystem::buttonProc_ = nullptr;
WNDPROC Win32WindowSystem::dialogProc_ = nullptr;

Win32WindowSystem::Win32WindowSystem(HINSTANCE instance)
    : module_(instance),
      windowManagerActivates_(WindowManagerActivates()),
      desktopNumbersCaptions_(windowManagerActivates_ && DesktopNumbersCaptions()),
      // The system's double-click settings, as the program starts.
      inputRules_({static_cast<std::uint32_t>(GetDoubleClickTime()),
                   GetSystemMetrics(SM_CXDOUBLECLK) / 2.0, GetSystemMetrics(SM_CXDOUBLECLK) / 2.0})
{
    instance_ = this;
}

Win32WindowSystem::~Win32WindowSystem()
{
    DestroyAll();
    for (const DpiFont& font : fonts_) {
        if (font.Font != nullptr) DeleteObject(font.Font);
    }
    if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
    instance_ = nullptr;
}

// ---- program operations -------------------------------------------------

int Win32WindowSystem::Run(Form& startup)
{
    Guard([&] {
        LoadIcons();
        Show(startup);
    });
    MSG message;
    for (;;) {
        BOOL got = 0;
        if (settleFor_ == nullptr) {
            got = GetMessageW(&message, nullptr, 0, 0);
        } else if (SettleLeftMs() <= 0) {
            // The turn goes on first: keys typed on the new page would
            // otherwise keep the old one up for as long as they come.
            Settle();
            continue;
        } else if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            got = message.message != WM_QUIT;
        } else {
            Settle();
            continue;
        }
        if (got == 0) break;
        if (got == -1) {
            Fail(RunTimeErrorMessage(LastError("GetMessageW")));
            break;
        }
        if (Dropped(message) || PaintSkipped(message)) continue;
        if (!DialogMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return failed_ ? RunTimeErrorExitStatus : 0;
}

// The new page is shown active: the program holds the foreground with the
// old page, and hands it over itself, so the keys typed from now on are the
// new page's whatever a window manager does. The old ones go once the new
// page is active (see Activated) and, where a window manager focuses
// windows, a moment after the manager has focused it: gone before, they
// would leave the manager a focused window to replace with one of its
// choice.
void Win32WindowSystem::Show(Form& form)
{
    if (Find(form) == nullptr) Load(form);
    if (Find(form) == nullptr) {
        // Unloaded by its own load, and so never displayed.
        EndWhenNoneLeft();
        return;
    }
    LoadedWindow& window = LoadedFor(form);
    const HWND handle = window.Handle;
    const bool turning =
        std::ranges::any_of(loaded_, [](const auto& other) { return other->Retired; });
    // Without a manager (none has offered a window the focus) nothing waits.
    window.WaitsForManager = turning && managerFocuses_;
    ShowWindow(handle, SW_SHOW);
    UpdateWindow(handle);
    if (windowManagerActivates_) MapPainted(window);
    if (window.WaitsForManager) SettleFrom(handle, ManagerTimeoutMs());
}

// Wine: the window, active and painted, is mapped now (see Load): no
// longer layered, it is mapped with the frame a manager gives it (and
// painted again, while the manager maps it), or without a manager with the
// pixels painted. There Wine gives a window the X focus as its focus is
// set, once it is mapped, stamped with the time of the thread's last
// message; the server refuses a stamp older than its last focus change. So
// the focus is set again, stamped now: a message of the thread's own, taken.
//
// Wine gives a page no window type that KWin leaves out of its count of
// windows of a caption, so on KDE's desktop the old pages, covered by the new
// one and about to go, give up their caption just before it is mapped.
void Win32WindowSystem::MapPainted(LoadedWindow& window)
{
    const HWND handle = window.Handle;
    if (desktopNumbersCaptions_) {
        for (const auto& other : loaded_) {
            if (other->Retired && HasStyle(other->Handle, WS_VISIBLE)) {
                SetWindowTextW(other->Handle, L"");
            }
        }
    }
    window.ShownAt = GetTickCount();
    SetWindowLongPtrW(handle, GWL_EXSTYLE, WindowExStyle);
    SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateWindow(handle);
    if (managerFocuses_ || GetActiveWindow() != handle) return;
    MSG message;
    PostMessageW(nullptr, WM_NULL, 0, 0);
    PeekMessageW(&message, reinterpret_cast<HWND>(-1), WM_NULL, WM_NULL, PM_REMOVE);
    SetFocus(nullptr);
    RestoreFocus(window);
}

// The window leaves the program's reach at once; it stays on screen until
// the form's next window is displayed and active (see Activated), so the
// focus passes straight from one page to the next.
void Win32WindowSystem::Unload(Form& form)
{
    LoadedWindow* window = Find(form);
    if (window == nullptr) return;
    window->Unloading = true;
    window->Retired = true;
    inputRules_.OnTurn();
    // Unloaded while the pages before it wait out its grace (the manager has
    // focused it): they go now, as they would have at its end; this one
    // stays until the next page is displayed and active. Left for that, they
    // stood a whole page longer, under KWin two of them blank, one renamed
    // " <2>".
    if (settleFor_ == window->Handle && window->Offered) {
        settleFor_ = nullptr;
        DestroyRetired(window->Handle);
    }
    // Never displayed (its load unloads it): no focus to hand over, so it goes now.
    if (!HasStyle(window->Handle, WS_VISIBLE)) DestroyWindow(window->Handle);
}

void Win32WindowSystem::SetCaption(Form& form, ControlId control, std::u16string_view text)
{
    const HWND handle = ControlWindow(form, control);
    const bool button = form.Design().Controls[control].Kind != ControlKind::Label;
    const std::wstring caption = Wide(button ? std::u16string_view(ButtonCaption(text)) : text);
    if (!SetWindowTextW(handle, caption.c_str())) throw LastError("SetWindowTextW");
}

void Win32WindowSystem::SetVisible(Form& form, ControlId control, bool visible)
{
    const HWND handle = ControlWindow(form, control);
    LoadedWindow& window = LoadedFor(form);
    if (!visible && GetFocus() == handle) {
        const HWND next = GetNextDlgTabItem(window.Handle, handle, FALSE);
        SetFocus(next != nullptr && next != handle ? next : window.Handle);
    }
    ShowWindow(handle, visible ? SW_SHOWNA : SW_HIDE);
    UpdateGroupTabStop(window);
}

std::int16_t Win32WindowSystem::OptionValue(Form& form, ControlId control)
{
    const HWND handle = ControlWindow(form, control);
    if (!IsOption(LoadedFor(form), control)) {
        throw RunTimeError(std::string(form.Design().Controls[control].Name) + " 不是选项按钮");
    }
    return SendMessageW(handle, BM_GETCHECK, 0, 0) == BST_CHECKED ? OptionSelected
                                                                  : OptionNotSelected;
}

// ---- loading -------------------------------------------------------------

// The dialog class has no icon of its own: ours becomes the class's (the
// program's copy of it), so that every window is made with it. Given to each
// window once made, it cost Wine about 5 ms of every page turn to hand the
// X server the icon it had just handed it for the class's default.
void Win32WindowSystem::LoadIcons()
{
    if (icon_ != nullptr) return;
    icon_ = LoadIconW(module_, MAKEINTRESOURCEW(IconResource));
    smallIcon_ = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(IconResource), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    if (icon_ == nullptr) throw LastError("LoadIconW");
    // A class is reached through a window of it: one that is never displayed.
    const HWND any = CreateWindowExW(0, WindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, module_, nullptr);
    if (any == nullptr) throw LastError("CreateWindowExW");
    const auto give = [&](int index, HICON icon) {
        // The class had none before: 0 is a failure only with an error set.
        SetLastError(ERROR_SUCCESS);
        if (SetClassLongPtrW(any, index, reinterpret_cast<LONG_PTR>(icon)) == 0 &&
            GetLastError() != ERROR_SUCCESS) {
            const RunTimeError error = LastError("SetClassLongPtrW");
            DestroyWindow(any);
            throw error;
        }
    };
    give(GCLP_HICON, icon_);
    give(GCLP_HICONSM, smallIcon_ != nullptr ? smallIcon_ : icon_);
    DestroyWindow(any);
}

void Win32WindowSystem::Load(Form& form)
{
    LoadedWindow& window = *loaded_.emplace_back(std::make_unique<LoadedWindow>());
    window.Owner = &form;
    const WindowDesign& design = form.Design();
    window.TabOrder = winsys::TabOrder(design);
    const std::wstring title = Wide(design.Title);
    // The position is in the system's DPI: the monitor, and so the window's
    // own DPI, is known only once the window exists.
    // The window is made at its size for the system's DPI, and resized only
    // where its monitor has another.
    const UINT systemDpi = SystemDpi();
    const auto frameAt = [&](UINT dpi) {
        RECT frame{0, 0, Pixels(design.ClientWidth, dpi), Pixels(design.ClientHeight, dpi)};
        AdjustForDpi(frame, WindowStyle, WindowExStyle, dpi);
        return frame;
    };
    const int left = Pixels(design.ClientLeft, systemDpi);
    const int top = Pixels(design.ClientTop, systemDpi);
    RECT frame = frameAt(systemDpi);
    // Wine maps a layered window only once its attributes are set, or once it
    // is layered no more: Show activates and paints it first (see
    // MapPainted).
    const DWORD exStyle = WindowExStyle | (windowManagerActivates_ ? WS_EX_LAYERED : 0);
    window.Handle = CreateWindowExW(exStyle, WindowClassName, title.c_str(), WindowStyle,
                                    left + frame.left, top + frame.top, frame.right - frame.left,
                                    frame.bottom - frame.top, nullptr, nullptr, module_, nullptr);
    if (window.Handle == nullptr) throw LastError("CreateWindowExW");
    const auto dialogProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window.Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProc)));
    if (dialogProc == nullptr) throw LastError("SetWindowLongPtrW");
    dialogProc_ = dialogProc;
    window.Dpi = WindowDpi(window.Handle);
    window.Font = FontFor(window.Dpi);
    if (window.Dpi != systemDpi) {
        frame = frameAt(window.Dpi);
        if (!SetWindowPos(window.Handle, nullptr, left + frame.left, top + frame.top,
                          frame.right - frame.left, frame.bottom - frame.top,
                          SWP_NOZORDER | SWP_NOACTIVATE)) {
            throw LastError("SetWindowPos");
        }
    }
    // The focus shows from the start, not only once a key has been pressed;
    // the controls made next take the window's state.
    SendMessageW(window.Handle, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    CreateControls(window);
    form.OnLoad();
}

// Children are created in tab order, which is the order the dialog manager
// walks them in; the option buttons form one group.
void Win32WindowSystem::CreateControls(LoadedWindow& window)
{
    const auto& designs = window.Owner->Design().Controls;
    window.Controls.assign(designs.size(), nullptr);
    bool previousWasOption = false;
    bool first = true;
    for (const ControlId id : window.TabOrder) {
        const ControlDesign& design = designs[id];
        const bool option = design.Kind == ControlKind::OptionButton;
        DWORD style = WS_CHILD | WS_VISIBLE | ControlStyle(design.Kind);
        if (first || option != previousWasOption) style |= WS_GROUP;
        first = false;
        previousWasOption = option;

        const std::wstring caption =
            Wide(design.Kind == ControlKind::Label ? std::u16string(design.Caption)
                                                   : ButtonCaption(design.Caption));
        const HWND control = CreateWindowExW(
            0, design.Kind == ControlKind::Label ? L"STATIC" : L"BUTTON", caption.c_str(), style,
            Pixels(design.Left, window.Dpi), Pixels(design.Top, window.Dpi),
            Pixels(design.Width, window.Dpi), Pixels(design.Height, window.Dpi), window.Handle,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlWindowId(id))), module_, nullptr);
        if (control == nullptr) throw LastError("CreateWindowExW");
        window.Controls[id] = control;
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(window.Font), FALSE);
        if (option) {
            const auto previous = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OptionProc)));
            if (previous == nullptr) throw LastError("SetWindowLongPtrW");
            buttonProc_ = previous;
        }
    }
    UpdateGroupTabStop(window);
}

void Win32WindowSystem::LayOut(LoadedWindow& window)
{
    const auto& designs = window.Owner->Design().Controls;
    for (ControlId id = 0; id < designs.size(); ++id) {
        const ControlDesign& design = designs[id];
        SetWindowPos(window.Controls[id], nullptr, Pixels(design.Left, window.Dpi),
                     Pixels(design.Top, window.Dpi), Pixels(design.Width, window.Dpi),
                     Pixels(design.Height, window.Dpi), SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(window.Controls[id], WM_SETFONT, reinterpret_cast<WPARAM>(window.Font), TRUE);
    }
}

// ---- messages ------------------------------------------------------------

LRESULT CALLBACK Win32WindowSystem::WindowProc(HWND handle, UINT message, WPARAM wParam,
                                               LPARAM lParam)
{
    if (instance_ == nullptr) return Default(handle, message, wParam, lParam);
    return instance_->HandleMessage(handle, message, wParam, lParam);
}

// Lets the back end tell a click from the notification an option button
// sends when it merely receives the focus.
LRESULT CALLBACK Win32WindowSystem::OptionProc(HWND handle, UINT message, WPARAM wParam,
                                               LPARAM lParam)
{
    if (message == WM_SETFOCUS && instance_ != nullptr) {
        ++instance_->focusArriving_;
        const LRESULT result = CallWindowProcW(buttonProc_, handle, message, wParam, lParam);
        --instance_->focusArriving_;
        return result;
    }
    return CallWindowProcW(buttonProc_, handle, message, wParam, lParam);
}

LRESULT Win32WindowSystem::Default(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    return dialogProc_ != nullptr ? CallWindowProcW(dialogProc_, handle, message, wParam, lParam)
                                  : DefWindowProcW(handle, message, wParam, lParam);
}

LRESULT Win32WindowSystem::HandleMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    LoadedWindow* window = Find(handle);
    if (window == nullptr) return Default(handle, message, wParam, lParam);
    if (window->Retired) {
        // Nothing of an unloaded window reaches the program any more.
        switch (message) {
        case WM_NCDESTROY:
            Released(handle);
            return Default(handle, message, wParam, lParam);
        case WM_MOUSEACTIVATE:
            if (LoadedWindow* next = Find(*window->Owner);
                next != nullptr && next->WaitsForManager && IsManagerFocusing(lParam)) {
                // The manager focuses the old page, clicked before the new
                // one was up, and so will not focus the new one: once the
                // old page goes, it does.
                SettleFrom(next->Handle, RefusedGraceMs);
            }
            return MA_NOACTIVATEANDEAT;
        case WM_ACTIVATE:
            // Activated all the same (by the window manager): the activation
            // is the next page's.
            if (LOWORD(wParam) != WA_INACTIVE) {
                if (LoadedWindow* next = Find(*window->Owner)) SetForegroundWindow(next->Handle);
            }
            [[fallthrough]];
        case WM_COMMAND:
        case WM_SYSCOMMAND:
        case WM_CLOSE:
        case WM_NEXTDLGCTL:
            return 0;
        default:
            return Default(handle, message, wParam, lParam);
        }
    }
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
            // The click may unload this window: nothing touches it afterwards.
            ButtonClicked(*window, reinterpret_cast<HWND>(lParam));
            return 0;
        }
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus != nullptr && IsChild(handle, focus)) window->LastFocus = focus;
        } else {
            if (HIWORD(wParam) == 0) RestoreFocus(*window);  // not minimised
            Activated(*window);
        }
        return 0;
    case WM_MOUSEACTIVATE:
        if (windowManagerActivates_ && IsManagerFocusing(lParam)) {
            managerFocuses_ = true;
            if (!std::exchange(window->Offered, true)) {
                slowestOfferMs_ = std::max(slowestOfferMs_, GetTickCount() - window->ShownAt);
                window->OfferedSaturated = ProcessorsSaturated();
            }
        }
        if (window->WaitsForManager && IsManagerFocusing(lParam)) {
            // Focused by the manager: the old page goes a moment after the
            // focus request that follows this is made (see Settle). Gone at
            // once, it reached IceWM under load before the new page's focus
            // did, and IceWM, its focused window gone, focused none of ours.
            SettleFrom(handle, window->OfferedSaturated ? SaturatedGraceMs : ManagerGraceMs);
        }
        break;
    case WM_SETFOCUS:
        RestoreFocus(*window);
        return 0;
    case WM_NEXTDLGCTL:
        MoveFocus(*window, wParam, lParam);
        return 0;
    case DM_GETDEFID:
        return DefaultId(*window);
    case RetireMessage:
        if (GetActiveWindow() == handle && !window->WaitsForManager) RetireOthers(handle);
        return 0;
    case WM_DPICHANGED: {
        const RECT suggested = *reinterpret_cast<const RECT*>(lParam);
        Guard([&] { DpiChanged(*window, HIWORD(wParam), suggested); });
        return 0;
    }
    case WM_CLOSE:
        // As a plain window does; the dialog manager would send IDCANCEL.
        DestroyWindow(handle);
        return 0;
    case WM_NCDESTROY:
        Released(handle);
        break;
    default:
        break;
    }
    return Default(handle, message, wParam, lParam);
}

void Win32WindowSystem::ButtonClicked(LoadedWindow& window, HWND control)
{
    const auto id = ControlOf(window, control);
    if (!id) return;
    switch (window.Owner->Design().Controls[*id].Kind) {
    case ControlKind::OptionButton:
        if (focusArriving_ == 0) Select(window, *id);
        break;
    case ControlKind::CommandButton: {
        Form* form = window.Owner;
        Guard([&] { form->OnClick(*id); });
        // Unloaded with no window shown in its place (of any form): nothing
        // to wait for.
        if (std::ranges::all_of(loaded_, [](const auto& other) { return other->Retired; })) {
            DestroyRetired();
        }
        break;
    }
    case ControlKind::Label:
        break;
    }
}

void Win32WindowSystem::Select(LoadedWindow& window, ControlId option)
{
    for (ControlId id = 0; id < window.Controls.size(); ++id) {
        if (IsOption(window, id)) {
            SendMessageW(window.Controls[id], BM_SETCHECK,
                         id == option ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
    UpdateGroupTabStop(window);
}

// Tab enters the option group once: at its checked option, or at its first
// visible one while none is checked.
void Win32WindowSystem::UpdateGroupTabStop(LoadedWindow& window)
{
    std::optional<ControlId> first;
    std::optional<ControlId> checked;
    for (const ControlId id : window.TabOrder) {
        if (!IsOption(window, id) || !HasStyle(window.Controls[id], WS_VISIBLE)) continue;
        if (!first) first = id;
        if (!checked && SendMessageW(window.Controls[id], BM_GETCHECK, 0, 0) == BST_CHECKED) {
            checked = id;
        }
    }
    const auto stop = checked ? checked : first;
    for (ControlId id = 0; id < window.Controls.size(); ++id) {
        if (!IsOption(window, id)) continue;
        const LONG_PTR style = GetWindowLongPtrW(window.Controls[id], GWL_STYLE);
        const LONG_PTR wanted = stop == id ? style | WS_TABSTOP : style & ~LONG_PTR{WS_TABSTOP};
        if (wanted != style) SetWindowLongPtrW(window.Controls[id], GWL_STYLE, wanted);
    }
}

// Focus arrives where it was when the window was last active, or on the
// first tab stop, or (none left to take it: the result page) on the window
// itself. It never checks an option.
void Win32WindowSystem::RestoreFocus(LoadedWindow& window)
{
    HWND target = window.LastFocus;
    if (target == nullptr || !IsChild(window.Handle, target) || !HasStyle(target, WS_VISIBLE) ||
        !IsWindowEnabled(target)) {
        target = nullptr;
        for (const ControlId id : window.TabOrder) {
            const HWND control = window.Controls[id];
            if (control != nullptr && HasStyle(control, WS_VISIBLE | WS_TABSTOP) &&
                IsWindowEnabled(control)) {
                target = control;
                break;
            }
        }
    }
    SetFocus(target != nullptr ? target : window.Handle);
}

// What a dialog does with WM_NEXTDLGCTL, which the dialog manager sends for
// Tab and the arrow keys: lParam set, wParam is the control; otherwise
// wParam chooses the next (0) or previous tab stop.
void Win32WindowSystem::MoveFocus(LoadedWindow& window, WPARAM wParam, LPARAM lParam)
{
    const HWND target = lParam != 0 ? reinterpret_cast<HWND>(wParam)
                                    : GetNextDlgTabItem(window.Handle, GetFocus(), wParam != 0);
    if (target != nullptr && IsChild(window.Handle, target)) SetFocus(target);
}

void Win32WindowSystem::DpiChanged(LoadedWindow& window, UINT dpi, const RECT& suggested)
{
    window.Font = FontFor(dpi);
    window.Dpi = dpi;
    SetWindowPos(window.Handle, nullptr, suggested.left, suggested.top,
                 suggested.right - suggested.left, suggested.bottom - suggested.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    LayOut(window);
}

// The last message a window gets: its record goes. A window the user
// closed ends the program when it was the last one.
void Win32WindowSystem::Released(HWND handle)
{
    const auto found =
        std::ranges::find_if(loaded_, [&](const auto& window) { return window->Handle == handle; });
    if (found == loaded_.end()) return;
    const bool closedByUser = !(*found)->Unloading;
    loaded_.erase(found);
    if (closedByUser) EndWhenNoneLeft();
}

// With no loaded window left the run is over, as after the last close; the
// unloaded ones still on screen go with it.
void Win32WindowSystem::EndWhenNoneLeft()
{
    if (failed_ ||
        std::ranges::any_of(loaded_, [](const auto& window) { return !window->Retired; })) {
        return;
    }
    DestroyRetired();
    PostQuitMessage(0);
}

// Waits for the rest of the turn's settling time or the next message; once
// the time is up (the loop also comes here when it is, before any message),
// the turn goes on.
void Win32WindowSystem::Settle()
{
    const LONG left = SettleLeftMs();
    if (left > 0 && MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left), QS_ALLINPUT,
                                                MWMO_INPUTAVAILABLE) != WAIT_TIMEOUT) {
        return;
    }
    LoadedWindow* window = Find(std::exchange(settleFor_, nullptr));
    if (window == nullptr) return;
    if (window->WaitsForManager) {
        window->WaitsForManager = false;
        if (GetActiveWindow() != window->Handle) SetForegroundWindow(window->Handle);
    }
    Activated(*window);
}

LONG Win32WindowSystem::SettleLeftMs() const
{
    return static_cast<LONG>(settleUntil_ - GetTickCount());
}

void Win32WindowSystem::SettleFrom(HWND page, DWORD ms)
{
    settleFor_ = page;
    settleUntil_ = GetTickCount() + ms;
}

// Whether the processors have had almost no idle time since the last
// call (the last page's focus offer): the system's own accounts, where it
// keeps them.
bool Win32WindowSystem::ProcessorsSaturated()
{
    FILETIME idle{}, kernel{}, user{};  // the kernel's time includes the idle time
    if (!GetSystemTimes(&idle, &kernel, &user)) return false;
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    const ProcessorTimes now{ticks(idle), ticks(kernel) + ticks(user)};
    const ProcessorTimes before = std::exchange(processorTimes_, now);
    if (before.Total == 0 || now.Total <= before.Total) return false;
    return (now.Idle - before.Idle) * SaturatedIdleShareInverse < now.Total - before.Total;
}

DWORD Win32WindowSystem::ManagerTimeoutMs() const
{
    return std::clamp(3 * std::min(slowestOfferMs_, ManagerTimeoutMostMs), ManagerTimeoutLeastMs,
                      ManagerTimeoutMostMs);
}

// A window of the program is displayed and active: the unloaded ones can go
// now without the focus or the foreground ever leaving the program.
void Win32WindowSystem::Activated(LoadedWindow& window)
{
    if (window.WaitsForManager) return;
    if (std::ranges::any_of(loaded_, [](const auto& other) { return other->Retired; })) {
        PostMessageW(window.Handle, RetireMessage, 0, 0);
    }
}

void Win32WindowSystem::RetireOthers(HWND active)
{
    DestroyRetired(active);
    ReplayHeldKeys();
}

void Win32WindowSystem::DestroyRetired(HWND except)
{
    for (;;) {
        const auto found = std::ranges::find_if(loaded_, [&](const auto& window) {
            return window->Retired && window->Handle != except;
        });
        if (found == loaded_.end()) return;
        // WM_NCDESTROY drops the record; one that cannot be destroyed is dropped here.
        const HWND handle = (*found)->Handle;
        if (!DestroyWindow(handle) || Find(handle) != nullptr) loaded_.erase(found);
    }
}

// Enter presses the focused command button, as Space does: the dialog
// manager asks for the default button, and no button is marked as one.
LRESULT Win32WindowSystem::DefaultId(const LoadedWindow& window) const
{
    const auto focused = ControlOf(window, GetFocus());
    if (!focused || window.Owner->Design().Controls[*focused].Kind != ControlKind::CommandButton) {
        return 0;
    }
    return MAKELRESULT(ControlWindowId(*focused), DC_HASDEFID);
}

// A left press or release, for the turn's input rules.
PointerEvent Win32WindowSystem::Pointer(const MSG& message)
{
    return {static_cast<std::uint32_t>(message.time), static_cast<double>(message.pt.x),
            static_cast<double>(message.pt.y), 1, PointerKind::Mouse};
}

// Input the program must not see: anything for an unloaded window, a held
// Enter's repeats, and the tail of the press that turned the page (the
// rest of a double or triple click lands on the new page's button).
bool Win32WindowSystem::Dropped(const MSG& message)
{
    if (!IsInput(message.message)) return false;
    LoadedWindow* window = WindowOf(message.hwnd);
    if (window == nullptr) return false;
    if (window->Retired) {
        // Keys typed while the next page is on its way are the next page's.
        if (IsKey(message.message) && Find(*window->Owner) != nullptr &&
            heldKeyCount_ < heldKeys_.size()) {
            heldKeys_[heldKeyCount_++] = message;
        }
        return true;
    }
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
        (message.lParam & (LPARAM{1} << 30)) != 0) {
        return true;
    }
    switch (message.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return inputRules_.OnPress(Pointer(message)) == InputVerdict::Drop;
    case WM_LBUTTONUP:
        return inputRules_.OnRelease(Pointer(message)) == InputVerdict::Drop;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        inputRules_.OnKey();
        return false;
    default:
        return false;
    }
}

// An old page is not drawn again on its way out: covered by the new page and
// gone within ms, it keeps its last pixels. Its controls repainted as the
// focus and the pointer left them, 2-4 ms each under Wine, right after the
// new page was mapped: that long before Wine read the manager's focus offer.
bool Win32WindowSystem::PaintSkipped(const MSG& message)
{
    if (message.message != WM_PAINT) return false;
    const LoadedWindow* window = WindowOf(message.hwnd);
    if (window == nullptr || !window->Retired) return false;
    ValidateRect(message.hwnd, nullptr);
    return true;
}

void Win32WindowSystem::ReplayHeldKeys()
{
    const HWND focus = GetFocus();
    for (std::size_t i = 0; i < heldKeyCount_ && focus != nullptr; ++i) {
        PostMessageW(focus, heldKeys_[i].message, heldKeys_[i].wParam, heldKeys_[i].lParam);
    }
    heldKeyCount_ = 0;
}

HFONT Win32WindowSystem::FontFor(UINT dpi)
{
    for (const DpiFont& font : fonts_) {
        if (font.Dpi == dpi) return font.Font;
    }
    const HFONT font = CreateMessageFont(dpi);
    // Past a few monitors' DPIs the oldest font is reused as the slot of the new one.
    DpiFont& slot = fonts_[fontCount_++ % fonts_.size()];
    if (slot.Font != nullptr) DeleteObject(slot.Font);
    slot = {dpi, font};
    return font;
}

// Tab, Shift+Tab, the arrow keys and Space, as in a dialog. An arrow that
// moves the focus within the option group moves the choice with it: the user
// pressed a key to choose.
bool Win32WindowSystem::DialogMessage(MSG& message)
{
    for (const auto& loaded : loaded_) {
        LoadedWindow& window = *loaded;
        if (message.hwnd != window.Handle && !IsChild(window.Handle, message.hwnd)) continue;
        const HWND handle = window.Handle;
        const auto from = ControlOf(window, message.hwnd);
        const bool arrowInGroup = message.message == WM_KEYDOWN && IsArrowKey(message.wParam) &&
                                  from && IsOption(window, *from);
        // The message may unload the window: only its handle is used after this.
        if (!IsDialogMessageW(handle, &message)) return false;
        if (arrowInGroup && !failed_) {
            if (LoadedWindow* still = Find(handle)) {
                const auto to = ControlOf(*still, GetFocus());
                if (to && *to != *from && IsOption(*still, *to)) Select(*still, *to);
            }
        }
        return true;
    }
    return false;
}

// ---- run-time errors -----------------------------------------------------

template <class Call>
void Win32WindowSystem::Guard(Call&& call)
{
    if (failed_) return;
    if (const auto report = CatchRunTimeError(call)) Fail(*report);
}

// The report of a run-time error: no window of the program stays to be used,
// the message is shown, and the loop ends with the error's status.
void Win32WindowSystem::Fail(std::u16string_view report)
{
    if (failed_) return;
    failed_ = true;
    DestroyAll();
    const std::wstring text = Wide(report);
    const std::wstring title = Wide(RunTimeErrorTitle);
    MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    PostQuitMessage(RunTimeErrorExitStatus);
}

// Every window as an unloaded one: nothing of them reaches the program as
// they go.
void Win32WindowSystem::DestroyAll()
{
    for (const auto& window : loaded_) window->Unloading = window->Retired = true;
    DestroyRetired();
    loaded_.clear();  // a record whose window was never created
}

// ---- lookups -------------------------------------------------------------

Win32WindowSystem::LoadedWindow* Win32WindowSystem::Find(HWND handle)
{
    for (const auto& window : loaded_) {
        if (window->Handle == handle) return window.get();
    }
    return nullptr;
}

Win32WindowSystem::LoadedWindow* Win32WindowSystem::Find(const Form& form)
{
    for (const auto& window : loaded_) {
        if (window->Owner == &form && !window->Retired) return window.get();
    }
    return nullptr;
}

Win32WindowSystem::LoadedWindow* Win32WindowSystem::WindowOf(HWND handle)
{
    for (const auto& window : loaded_) {
        if (window->Handle == handle || ControlOf(*window, handle)) return window.get();
    }
    return nullptr;
}

Win32WindowSystem::LoadedWindow& Win32WindowSystem::LoadedFor(Form& form)
{
    LoadedWindow* window = Find(form);
    if (window == nullptr || window->Handle == nullptr) {
        throw RunTimeError(std::string(form.Design().Name) + " 窗口未加载");
    }
    return *window;
}

HWND Win32WindowSystem::ControlWindow(Form& form, ControlId control)
{
    LoadedWindow& window = LoadedFor(form);
    if (control >= window.Controls.size() || window.Controls[control] == nullptr) {
        throw RunTimeError(std::string(form.Design().Name) + " 没有控件 " +
                           std::to_string(control));
    }
    return window.Controls[control];
}

std::optional<ControlId> Win32WindowSystem::ControlOf(const LoadedWindow& window,
                                                      HWND control) const
{
    if (control == nullptr) return std::nullopt;
    const auto found = std::ranges::find(window.Controls, control);
    if (found == window.Controls.end()) return std::nullopt;
    return static_cast<ControlId>(found - window.Controls.begin());
}

bool Win32WindowSystem::IsOption(const LoadedWindow& window, ControlId control) const
{
    return window.Owner->Design().Controls[control].Kind == ControlKind::OptionButton;
}

}  // namespace winsys::win32
