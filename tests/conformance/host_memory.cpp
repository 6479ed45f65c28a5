// The conformance host over the in-memory window system (host.h). Started
// with "overflow", the run begins where the next press overflows PageIndex.
#include <cstring>
#include <optional>

#include "host.h"
#include "support/memory_window_system.h"
#include "window/form1.h"

namespace {

using conformance::Answer;
using conformance::Command;
using testing_support::MemoryWindowSystem;

// Matches the design name exactly and returns its position in Controls, which is the id the window
// system takes. With no match the caller refuses the command, and the host answers "unsupported".
std::optional<winsys::ControlId> Named(const winsys::Form& form, const std::string& name)
{
    const auto& controls = form.Design().Controls;
    for (winsys::ControlId id = 0; id < controls.size(); ++id) {
        if (controls[id].Name == name) return id;
    }
    return std::nullopt;
}

conformance::Shown Show(const MemoryWindowSystem& ws, const winsys::Form& form)
{
    conformance::Shown shown;
    const auto* window = ws.Current();
    // With no window the answer is the default one: zero windows, empty texts, nothing visible or
    // selected.
    if (window == nullptr) return shown;
    shown.Windows = 1;
    shown.Title = form.Design().Title;
    const auto& design = form.Design().Controls;
    std::size_t option = 0;
    for (winsys::ControlId id = 0; id < design.size(); ++id) {
        // The window's controls and the design's are indexed by the same id: the kind comes from
        // the design, the current caption and state from the window.
        const auto& control = window->Controls[id];
        conformance::Shown::Control seen{control.Caption, control.Visible,
                                         control.Value == winsys::OptionSelected};
        switch (design[id].Kind) {
        case winsys::ControlKind::Label:
            shown.Label = seen;
            break;
        case winsys::ControlKind::OptionButton:
            // Options fill the three slots in design order. The bound keeps a fourth one from
            // being written past the array.
            if (option < shown.Options.size()) shown.Options[option++] = seen;
            break;
        case winsys::ControlKind::CommandButton:
            shown.Button = seen;
            break;
        }
    }
    if (window->Focus) shown.Focus = std::string(design[*window->Focus].Name);
    return shown;
}

// Plays one command; false when the back end has no such input.
bool Play(MemoryWindowSystem& ws, const winsys::Form& form, const Command& command)
{
    const auto& args = command.Arguments;
    if (command.Verb == "click" && args.size() == 1) {
        const auto control = Named(form, args[0]);
        if (!control) return false;
        ws.Click(*control);
        return true;
    }
    if (command.Verb == "close") {
        ws.Close();
        return true;
    }
    if (command.Verb == "key" && args.size() == 1) {
        const std::string& key = args[0];
        // Up and Left are the same step back, Down and Right the same step forward. Return matches
        // no branch here, so it is refused like an unknown key.
        if (key == "Tab")
            ws.PressTab();
        else if (key == "BackTab")
            ws.PressTab(true);
        else if (key == "Up" || key == "Left")
            ws.PressArrow(-1);
        else if (key == "Down" || key == "Right")
            ws.PressArrow(1);
        else if (key == "Space")
            ws.PressSpace();
        else
            return false;
        return true;
    }
    return false;  // no time, no old window: multi-clicks and turns have no meaning here
}

}  // namespace

int main(int argc, char** argv)
{
    MemoryWindowSystem ws;
    quiz::QuizState start{};
    // 32767 is the largest std::int16_t, so adding one gives a value the type cannot hold.
    if (argc > 1 && std::strcmp(argv[1], "overflow") == 0) start.PageIndex = 32767;
    window::Form1 form(ws, start);
    // Takes one command for each call. False reports that standard input has run out; an
    // unsupported command still returns true, so the run goes on.
    ws.UserTurn = [&form](MemoryWindowSystem& w) {
        Command command;
        if (!conformance::ReadCommand(command)) return false;
        if (command.Verb == "show") {
            Answer(conformance::Json(Show(w, form)));
        } else if (!Play(w, form, command)) {
            Answer("unsupported");
        } else if (!w.Ended() && w.Current() != nullptr) {
            // A command that ends the run or leaves no window gets no "ok". Its one answer is the
            // ended line printed after Run; a line here as well would put the reader one answer
            // behind.
            Answer("ok");
        }
        return true;
    };
    const int status = ws.Run(form);
    const std::string ended = conformance::Ended(status, ws.Reports);
    Answer(ended);
    // For the input "close" then "show", the Answer above replies to the close and this loop
    // replies to the show with the same line, until input ends.
    for (Command command; conformance::ReadCommand(command);) Answer(ended);
    return 0;
}
