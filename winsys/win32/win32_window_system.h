#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "windows_api.h"
#include "winsys/input_rules.h"
#include "winsys/window_system.h"

namespace winsys::win32 {

// The window system on plain Win32: one top-level window per load, its
// controls as STATIC and BUTTON children, the message loop with the dialog
// manager's keyboard handling. Single-threaded, one instance per process.
//
//  [x] Load: Load() makes a window of the system's dialog class at the
//      design's client place and size, in pixels of the system's DPI (remade
//      for its monitor's), its controls created in tab order, texts through
//      the W functions; then OnLoad; Show displays it. A fixed border, no
//      maximise box, a new window at every load.
//  [x] Nothing is chosen on arrival: options are manual BS_RADIOBUTTONs,
//      checked only by Select: for a click that is not the notice of the
//      focus arriving (OptionProc), or an arrow moving within the group.
//  [x] The keyboard of a dialog: IsDialogMessageW in the loop, WS_GROUP and
//      one tab stop in the group (UpdateGroupTabStop); Enter presses the
//      focused command button (DM_GETDEFID), its repeats dropped; the focus
//      marker is shown from the load on (UISF_HIDEFOCUS cleared).
//  [x] OnClick: BN_CLICKED from a command button of a loaded window.
//  [ ] The page turn: the unloaded window stays up, out of reach, until the
//      new one is active and, where a window manager focuses windows (Wine),
//      focused by it (ManagerTimeoutMs at most); the program hands the
//      foreground over itself. Under Wine a page is layered until it is
//      active and painted, then mapped (MapPainted); with no manager it
//      takes the X focus itself; on KDE's desktop the old page gives up
//      its caption as the new one is mapped, or KWin numbers the new one.
//      Still open under Wine on X desktops: mutter, which does not
//      offer the first page the focus, leaves the first turn's page
//      unfocused for over 100 ms; openbox, IceWM and metacity take 5-14 ms
//      from a page's map to offering it the focus, and Wine 2-3 ms more
//      before the old page can go, so in some runs two pages stand over
//      10 ms in the median turn (the old page gone sooner, openbox
//      focuses a window of its own and keys are lost).
//  [x] The input rules: left presses, double clicks and releases and every
//      key down go through TurnInputRules (Dropped); all input of an
//      unloaded window is dropped, its keys held and replayed to the new
//      page's focus once it is gone.
//  [x] Option state: BM_GETCHECK as -1 / 0.
//  [x] One error path: Guard wraps the start-up, each click and each DPI
//      change; Fail destroys every window, shows the report in a MessageBoxW
//      and quits with RunTimeErrorExitStatus. Failing calls throw LastError.
//  [x] Status 0 from the user's close (WM_CLOSE) of the last loaded window,
//      or a show of a form that its load unloaded, with none left; an unload
//      alone never ends the run.
//  [ ] Screen readers: the dialog class, the designed title and Label1 first
//      in z-order, right before the option group, are what a Windows screen
//      reader reads; none has checked it (none runs under Wine here).
class Win32WindowSystem final : public WindowSystem {
public:
    explicit Win32WindowSystem(HINSTANCE instance);
    ~Win32WindowSystem() override;

    int Run(Form& startup) override;
    void Show(Form& form) override;
    void Unload(Form& form) override;
    void SetCaption(Form& form, ControlId control, std::u16string_view text) override;
    void SetVisible(Form& form, ControlId control, bool visible) override;
    std::int16_t OptionValue(Form& form, ControlId control) override;

private:
    struct LoadedWindow {
        Form* Owner = nullptr;
        HWND Handle = nullptr;
        std::vector<HWND> Controls;       // by ControlId
        std::vector<ControlId> TabOrder;  // the design's, walked often
        HFONT Font = nullptr;             // one of fonts_
        HWND LastFocus = nullptr;         // given back when the window is activated again
        UINT Dpi = 96;
        bool Unloading = false;  // destroyed by Unload, not closed by the user
        // Unloaded: out of the program's reach, its input dropped, and on
        // screen only until its form's next window is displayed and active.
        bool Retired = false;
        // Shown in a turn where a window manager focuses windows: until it
        // has focused this one, the old page stays.
        bool WaitsForManager = false;
        DWORD ShownAt = 0;              // mapped painted then, under Wine (GetTickCount)
        bool Offered = false;           // a window manager has offered it the focus
        bool OfferedSaturated = false;  // then with the processors saturated
    };
    struct ProcessorTimes {
        ULONGLONG Idle = 0;
        ULONGLONG Total = 0;
    };

    static LRESULT CALLBACK WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK OptionProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);

    void LoadIcons();
    static LRESULT Default(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    void Load(Form& form);
    void CreateControls(LoadedWindow& window);
    void LayOut(LoadedWindow& window);
    void ButtonClicked(LoadedWindow& window, HWND control);
    void Select(LoadedWindow& window, ControlId option);
    void UpdateGroupTabStop(LoadedWindow& window);
    void RestoreFocus(LoadedWindow& window);
    void MoveFocus(LoadedWindow& window, WPARAM wParam, LPARAM lParam);
    void DpiChanged(LoadedWindow& window, UINT dpi, const RECT& suggested);
    void Released(HWND handle);
    void EndWhenNoneLeft();
    bool DialogMessage(MSG& message);
    bool Dropped(const MSG& message);
    bool PaintSkipped(const MSG& message);
    PointerEvent Pointer(const MSG& message);
    void Activated(LoadedWindow& window);
    void DestroyRetired(HWND except = nullptr);
    void RetireOthers(HWND active);
    void Settle();
    LONG SettleLeftMs() const;
    void MapPainted(LoadedWindow& window);
    void SettleFrom(HWND page, DWORD ms);
    DWORD ManagerTimeoutMs() const;
    bool ProcessorsSaturated();
    LRESULT DefaultId(const LoadedWindow& window) const;
    HFONT FontFor(UINT dpi);
    void ReplayHeldKeys();

    // Runs one call into the program; a run-time error it raises is reported
    // here, and the program ends.
    template <class Call>
    void Guard(Call&& call);
    void Fail(std::u16string_view report);
    void DestroyAll();

    LoadedWindow* Find(HWND handle);
    LoadedWindow* WindowOf(HWND handle);  // the record of a form window or of a control's
    LoadedWindow* Find(const Form& form);
    LoadedWindow& LoadedFor(Form& form);
    HWND ControlWindow(Form& form, ControlId control);
    std::optional<ControlId> ControlOf(const LoadedWindow& window, HWND control) const;
    bool IsOption(const LoadedWindow& window, ControlId control) const;

    static Win32WindowSystem* instance_;
    static WNDPROC buttonProc_;
    static WNDPROC dialogProc_;

    HINSTANCE module_;
    bool windowManagerActivates_;    // Wine: an X window manager may activate new windows
    bool desktopNumbersCaptions_;    // Wine on KDE's desktop: KWin numbers equal captions
    bool managerFocuses_ = false;    // one has offered a window of the program the focus
    DWORD slowestOfferMs_ = 0;       // the longest it took, from a window's display
    ProcessorTimes processorTimes_;  // as at the last focus offer to a page
    HICON icon_ = nullptr;           // shared by every window, the system's to free
    HICON smallIcon_ = nullptr;      // the small one, destroyed with the window system
    bool failed_ = false;
    int focusArriving_ = 0;                              // inside an option's WM_SETFOCUS
    std::vector<std::unique_ptr<LoadedWindow>> loaded_;  // at most a few
    struct DpiFont {
        UINT Dpi = 0;
        HFONT Font = nullptr;
    };
    std::array<DpiFont, 8> fonts_{};  // the message font by DPI; a few monitors at most
    TurnInputRules inputRules_;       // the tail of the turning press
    HWND settleFor_ = nullptr;        // the new page whose turn is settling
    DWORD settleUntil_ = 0;           // till then (GetTickCount)
    std::array<MSG, 64> heldKeys_{};  // typed into an unloaded window, in a turn
    std::size_t heldKeyCount_ = 0;
    std::size_t fontCount_ = 0;
};

}  // namespace winsys::win32
