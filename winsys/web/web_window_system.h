#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "winsys/input_rules.h"
#include "winsys/window_system.h"

namespace winsys::web {

// The window system over a browser's DOM. Each load builds a new window
// element, a dialog with a title bar, a close box and the design's controls
// (the first load takes over the one the page's HTML carries, built at build
// time by this same code); unload removes it. The browser owns the event loop: once the
// start-up window is displayed, Run leaves main without returning into it, so that main's
// objects and the forms live on with the page, and the run ends later, with the user's close
// (status 0) or a run-time error (status 1), which the page is told of. A start-up that ends
// the run at once returns its status as on the desktop. Single-threaded, one instance per page.
//
//  [x] Load: Load() builds a dialog element off the page (the first adopts
//      the one the HTML shows), its client area and controls placed in CSS
//      pixels (96 to the inch) and added in tab order, texts as UTF-16 code
//      units; then OnLoad; Show puts it on the page, centred. Its size is
//      the design's, the whole scaled down only to fit a narrower viewport.
//      A new element at every load.
//  [x] Nothing is chosen on arrival: radio inputs start unchecked, and
//      focusing one does not check it.
//  [ ] The keyboard of a dialog: the browser's own (Tab, the arrows in the
//      radio group, Space, Enter on a button). The window takes the focus,
//      its first control a moment later, a key in between acting on that
//      control (quizForwardKey): only there does the back end drop a held
//      Space's or Enter's repeats. Elsewhere the repeats, and the focus
//      ring, are as the browser makes them.
//  [x] OnClick: a command button's click, for a loaded window only.
//  [x] The page turn: Unload removes the element and Show adds the new one
//      in the same event, before the browser paints; the new one takes the
//      focus (quizEnter). The old one is off the page: no input reaches it.
//  [x] The input rules: every pointerdown and pointerup, at capture, goes
//      through TurnInputRules, and a dropped press's click is cancelled;
//      every keydown is a key.
//  [x] Option state: the radio input's checked, as -1 / 0.
//  [x] One error path: Dispatch wraps the start-up and every page event;
//      Fail removes every window, shows the report as an alert dialog, and
//      the page's status is 1. A DOM call that fails throws RunTimeError.
//  [x] Status 0 from the close box of the last window, or a show of a form
//      that its load unloaded, with none left; an unload alone never ends
//      the run. The page is told (data-exit-status).
//  [x] Screen readers: the window is a dialog named by its title and
//      described by its first label, and takes the focus itself first, so
//      that both are spoken; the option group is named by the label before.
class WebWindowSystem final : public WindowSystem {
public:
    // What the page reports for a window.
    enum class Event { Click = 0, Close = 1 };

    WebWindowSystem();
    ~WebWindowSystem() override;

    int Run(Form& startup) override;
    void Show(Form& form) override;
    void Unload(Form& form) override;
    void SetCaption(Form& form, ControlId control, std::u16string_view text) override;
    void SetVisible(Form& form, ControlId control, bool visible) override;
    std::int16_t OptionValue(Form& form, ControlId control) override;

    // The page's events come in here, through the one running instance.
    static void Deliver(int window, int control, Event event);
    // Every press and release of a pointer on the page, before the browser
    // acts on it: false when it is the tail of the press that turned the page,
    // which the page then drops.
    static bool Pointer(bool release, const PointerEvent& event);
    static void Key();

private:
    struct LoadedWindow {
        Form* Owner = nullptr;
        int Handle = 0;  // names the window element on the page
    };

    template <class Handler>
    void Dispatch(Handler&& handler);
    void Fail(const std::u16string& report);
    void End(int status);

    void Load(Form& form);
    void Handle(int window, int control, Event event);
    LoadedWindow* Find(const Form& form);
    LoadedWindow* Find(int handle);
    LoadedWindow& LoadedFor(Form& form);
    int ControlHandle(Form& form, ControlId control);
    void RemoveRecord(int handle);

    static WebWindowSystem* instance_;

    TurnInputRules inputRules_;
    std::vector<LoadedWindow> loaded_;
    int nextHandle_ = 1;
    bool ended_ = false;
    int exitStatus_ = 0;
};

}  // namespace winsys::web
