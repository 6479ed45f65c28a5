#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "form.h"

// What every back end owes the program, whatever its toolkit. A back end's
// header opens with the list of how it keeps each item; the tests drive every
// back end through the same cases.
//
//  [ ] Load: window and controls from Form::Design() (twips turned into the
//      toolkit's pixels, texts UTF-16, TabOrder's order), then Form::OnLoad,
//      and only then display. A new page is placed as a new window is placed,
//      titled as designed, at a fixed size; nothing of the old one carries over.
//  [ ] Nothing is chosen on arrival: an option is selected only by the user's
//      act (a click, Space, an arrow within the group), never by the focus
//      coming to it, the first focus of a new page included.
//  [ ] The keyboard of a dialog: Tab and Shift+Tab move, the arrows choose
//      within the option group, Space and Enter press the focused button
//      (once per press, not per repeat); the focus marker shows from the start.
//  [ ] Form::OnClick for a press of a command button, by pointer or keyboard.
//  [ ] The page turn (Unload then Show inside the click): never a moment
//      without a window of the program; the new page takes the focus whatever
//      the desktop's policy; the old one leaves the screen as soon as the new
//      one is up and takes no input from then on.
//  [ ] The input rules of a turn (input_rules.h), fed every press, release and
//      key: the tail of the turning press is dropped, keys that reach an
//      unloaded window go on to the form's current one, nothing else of an
//      unloaded window reaches the program.
//  [ ] Option state reads OptionSelected (-1) or OptionNotSelected (0).
//  [ ] One error path: every call into the program is wrapped at the event
//      boundary in CatchRunTimeError; the report is shown once, no event
//      reaches the program after it, and the run ends with
//      RunTimeErrorExitStatus. A failing toolkit call throws RunTimeError.
//  [ ] Status 0 only when the user has closed the last window; a page turn's
//      unload never ends the run.
//  [ ] Screen readers hear each page: the window's name and the page's text
//      when it arrives, then the focused control.

namespace winsys {

// Exit status of a run ended by a run-time error.
inline constexpr int RunTimeErrorExitStatus = 1;

// Option button states as a program reads them.
inline constexpr std::int16_t OptionSelected = -1;
inline constexpr std::int16_t OptionNotSelected = 0;

// What a program needs of a window system. Every operation throws
// RunTimeError when the toolkit fails it; the window system itself catches
// run-time errors at its event boundary, reports them and ends the program.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Starts the program with `startup` as its start-up window: shows it, then
    // runs the event loop until the user has closed the last window (status
    // 0) or a run-time error has been reported (RunTimeErrorExitStatus). A
    // window system whose event loop belongs to its host does not return once
    // the window is displayed: the host runs the program on and the window
    // system ends the run itself later.
    virtual int Run(Form& startup) = 0;

    // Displays the form's window modeless, with no owner. When the form is
    // not loaded it is loaded first: window and controls from the design,
    // then OnLoad, then display. A form that OnLoad unloads is not displayed,
    // and when no window is left the run ends with status 0, as after the
    // last close.
    virtual void Show(Form& form) = 0;

    // Destroys the form's window and its controls; the form lives on. Safe
    // from inside a click on that very window, and never ends the program:
    // only the user's close does.
    virtual void Unload(Form& form) = 0;

    virtual void SetCaption(Form& form, ControlId control, std::u16string_view text) = 0;
    virtual void SetVisible(Form& form, ControlId control, bool visible) = 0;

    // An option button's state: OptionSelected (-1) or OptionNotSelected (0).
    virtual std::int16_t OptionValue(Form& form, ControlId control) = 0;

protected:
    WindowSystem() = default;
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;
};

// The window system this program is built with; each back end defines it.
std::unique_ptr<WindowSystem> CreateWindowSystem();

}  // namespace winsys
