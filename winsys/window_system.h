#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "form.h"

namespace winsys {

// Exit status of a run ended by a run-time error.
inline constexpr int RunTimeErrorExitStatus = 1;

// What Run returns where the event loop is the host's (a browser's): the
// window is up and the run goes on after main has returned, so the window
// system and its start-up form must live on with it.
inline constexpr int RunGoesOn = -1;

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
    // window system whose event loop belongs to its host returns RunGoesOn
    // once the window is displayed, and ends the run itself later.
    virtual int Run(Form& startup) = 0;

    // Displays the form's window modeless, with no owner. When the form is
    // not loaded it is loaded first: window and controls from the design,
    // then OnLoad, then display.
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
