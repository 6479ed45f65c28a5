#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "codeset.h"
#include "winsys/input_rules.h"
#include "winsys/window_system.h"

namespace winsys::term {

// A window system on a text terminal. A displayed window is printed as lines
// of text, its visible controls in tab order; the user answers with a line of
// input: a number or letter selects an option, an empty line presses the
// command button, "q" or the end of input closes the window. Anything else,
// a line longer than Options::MaxLineBytes among it, is answered with a hint of the
// keys that work on that window. Input goes to the window displayed last.
// A read error of the input stream is a run-time error, not an end.
//
//  [x] Load: Show builds the window's record from the design (captions as
//      UTF-16, controls in TabOrder's order), runs OnLoad, and only then
//      displays it: printed in full before the next prompt. A new record at
//      every load. A terminal has no pixels: places and sizes go unused, and
//      the title is printed only at a terminal.
//  [x] Nothing is chosen on arrival: options start OptionNotSelected; only a
//      line that names one selects it.
//  [ ] The keyboard of a dialog: none, and no focus. A line is the user's
//      act: a number or letter chooses, an empty line presses the button, q
//      or the end of input closes.
//  [x] OnClick: an empty line presses the first visible command button.
//  [x] The page turn: Unload drops the record and Show puts the new one in
//      front within the same line; the next line is the new window's.
//  [x] The input rules: each line is a key (OnKey), each unload a turn
//      (OnTurn); a line typed ahead goes to the window in front. No pointer.
//  [x] Option state: the record's value, -1 / 0.
//  [x] One error path: Dispatch wraps the start-up and each prompt and line;
//      Report writes the message to the error stream once, nothing is
//      handled after it, and Run returns RunTimeErrorExitStatus. A failed
//      read or write of the streams throws RunTimeError.
//  [ ] Status 0 when no displayed window is left: after q or the end of
//      input closed the last, but also after the program unloaded its last
//      one without showing another. A page turn never ends the run.
//  [x] Screen readers: the page is text: the title (at a terminal), the
//      label, the options and the button, in tab order, as it arrives.
class TermWindowSystem final : public WindowSystem {
public:
    struct Options {
        // A person at a terminal gets a title line per window and a prompt;
        // a script reading the output gets only the controls' lines.
        bool Interactive = false;
        // The longest line taken as an answer; a longer one is discarded as
        // it is read, so memory stays the same whatever comes in. (Fuzzers
        // set a short one, to reach it in few bytes.)
        std::size_t MaxLineBytes = 4096;
        // What the terminal shows: every text, on either stream, is encoded
        // into it.
        OutputCodeset Codeset{};
    };

    TermWindowSystem(std::istream& in, std::ostream& out, std::ostream& err, Options options);

    int Run(Form& startup) override;
    void Show(Form& form) override;
    void Unload(Form& form) override;
    void SetCaption(Form& form, ControlId control, std::u16string_view text) override;
    void SetVisible(Form& form, ControlId control, bool visible) override;
    std::int16_t OptionValue(Form& form, ControlId control) override;

private:
    struct Control {
        std::u16string Caption;
        bool Visible = true;
        std::int16_t Value = OptionNotSelected;
    };
    // What of a displayed window the terminal does not show yet.
    enum class Stale { Nothing, Options, All };
    struct Window {
        Form* Owner = nullptr;
        std::vector<Control> Controls;
        std::vector<ControlId> TabOrder;
        bool Displayed = false;
        Stale Printed = Stale::All;
    };

    Window* Find(Form& form);
    Window& Loaded(Form& form);
    Control& ControlOf(Form& form, ControlId control);
    Window* Active();  // the window displayed last, which takes the input
    void MarkChanged(Window& window, Stale what);

    // One line of input as read: its bytes up to the bound (a trailing
    // carriage return not counted), whether it was longer, and whether the
    // end of input cut it short of a newline.
    struct Line {
        std::string Text;
        bool TooLong = false;
        bool Partial = false;
    };

    template <class Event>
    void Dispatch(Event&& event);
    void Report(const std::u16string& message);
    bool ReadLine(Line& line);
    void ReadAndHandle();
    void HandleLine(const Line& line);
    void Select(Window& window, std::size_t optionNumber);
    void PressButton(Window& window);
    void CloseActive();

    void PrintStale();
    void PrintOptions(const Window& window);
    static std::u16string OptionLine(const Control& option);
    void PrintLine(std::u16string_view text);
    std::u16string HintFor(const Window& window) const;
    void PrintHint();
    void Prompt();
    void Flush();

    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
    Options options_;
    std::vector<Window> windows_;  // loaded windows, the one displayed last at the back
    Line line_;                    // its buffer reserved once, never grown past the bound
    bool inputEnded_ = false;      // a terminal may deliver more after its end: read no further
    std::u16string shownHint_;     // at a terminal, the keys last shown
    TurnInputRules turnInput_;     // lines are keys: no press has a tail here
    bool ended_ = false;
    int exitStatus_ = 0;
};

}  // namespace winsys::term
