/*
 * Stands in for a real window system by keeping one record per loaded form in loaded_. Calls from
 * forms go through Operation, which logs them or throws an injected failure before the record
 * changes. Run shows the start-up form, then gives UserTurn one turn after another until the
 * program ends or the user has nothing left to do. Start-up and button clicks run inside Dispatch,
 * where a run-time error sets ended_; from then on user actions are ignored and Run returns the
 * error status.
 */
#include "memory_window_system.h"

#include <algorithm>

#include "winsys/run_time_error.h"
#include "winsys/utf.h"

namespace testing_support {

using winsys::ControlId;
using winsys::ControlKind;

void MemoryWindowSystem::FailOn(std::string prefix, int occurrence)
{
    // Replaces an earlier setting for the same prefix but doesn't reset the matches already
    // counted in seen_.
    failAt_[std::move(prefix)] = occurrence;
}

void MemoryWindowSystem::Operation(const std::string& line)
{
    for (const auto& [prefix, occurrence] : failAt_) {
        // Only matching lines are counted, from the time the prefix is registered. With
        // "SetVisible" and 2, the first call passes, the second throws, and the third passes
        // again.
        if (line.starts_with(prefix) && ++seen_[prefix] == occurrence) {
            Log.push_back("FAILED " + line);
            throw winsys::RunTimeError("injected failure: " + line);
        }
    }
    Log.push_back(line);
}

// The event boundary: a run-time error is reported once and ends the program.
template <class Event>
void MemoryWindowSystem::Dispatch(Event&& event)
{
    if (ended_) return;
    if (auto report = winsys::CatchRunTimeError(event)) {
        Reports.push_back(std::move(*report));
        Log.push_back("Report");
        ended_ = true;
        exitStatus_ = winsys::RunTimeErrorExitStatus;
    }
}

int MemoryWindowSystem::Run(winsys::Form& startup)
{
    // If loading fails, Dispatch sets ended_, the loop is skipped and the error status is
    // returned.
    Dispatch([&] { Show(startup); });
    while (!ended_) {
        // Checked before every turn, so closing or unloading the last window ends the program with
        // status 0.
        if (loaded_.empty()) {
            ended_ = true;
            exitStatus_ = 0;
            break;
        }
        if (!UserTurn || !UserTurn(*this)) {
            return StillWaiting;
        }
    }
    return exitStatus_;
}

void MemoryWindowSystem::Show(winsys::Form& form)
{
    auto found = loaded_.find(&form);
    if (found == loaded_.end()) {
        const int serial = WindowsCreated + 1;
        // Comes before the counter is raised, so a load that fails here isn't counted and its
        // number is used again.
        Operation("Load #" + std::to_string(serial));
        ++WindowsCreated;
        Window window;
        window.Serial = serial;
        window.Owner = &form;
        for (const auto& design : form.Design().Controls) {
            window.Controls.push_back(Control{std::u16string(design.Caption)});
        }
        // The record must exist before OnLoad, because the form sets captions and visibility from
        // there and those calls look it up.
        loaded_.emplace(&form, std::move(window));
        form.OnLoad();
        // A load that unloads its own form leaves nothing to display.
        found = loaded_.find(&form);
        if (found == loaded_.end()) return;
    }
    Window& window = found->second;
    Operation("Display #" + std::to_string(window.Serial));
    window.Displayed = true;
    // Chosen after OnLoad, so controls hidden during the load are passed over. A window shown
    // again keeps the focus it had.
    if (!window.Focus) {
        // The first focus goes to the first control in tab order that takes it.
        for (ControlId i : winsys::TabOrder(form.Design())) {
            if (Focusable(window, i)) {
                window.Focus = i;
                break;
            }
        }
    }
}

void MemoryWindowSystem::Unload(winsys::Form& form)
{
    const auto found = loaded_.find(&form);
    // Unloading a form that isn't loaded does nothing and leaves no log line.
    if (found == loaded_.end()) return;
    Operation("Unload #" + std::to_string(found->second.Serial));
    loaded_.erase(found);
}

MemoryWindowSystem::Window& MemoryWindowSystem::LoadedWindow(winsys::Form& form)
{
    const auto found = loaded_.find(&form);
    if (found == loaded_.end()) throw winsys::RunTimeError("窗口未加载");
    return found->second;
}

MemoryWindowSystem::Control& MemoryWindowSystem::ControlOf(winsys::Form& form, ControlId control)
{
    Window& window = LoadedWindow(form);
    if (control >= window.Controls.size()) throw winsys::RunTimeError("控件不存在");
    return window.Controls[control];
}

std::string MemoryWindowSystem::Name(winsys::Form& form, ControlId control) const
{
    const auto& controls = form.Design().Controls;
    return control < controls.size() ? std::string(controls[control].Name)
                                     : "#" + std::to_string(control);
}

void MemoryWindowSystem::SetCaption(winsys::Form& form, ControlId control, std::u16string_view text)
{
    // Goes first, so an injected failure leaves the old caption in place.
    Operation("SetCaption " + Name(form, control) + " \"" + winsys::ToUtf8(text) + "\"");
    ControlOf(form, control).Caption = text;
}

void MemoryWindowSystem::SetVisible(winsys::Form& form, ControlId control, bool visible)
{
    Operation("SetVisible " + Name(form, control) + (visible ? " true" : " false"));
    ControlOf(form, control).Visible = visible;
    Window& window = LoadedWindow(form);
    // A hidden control can't hold the focus; PressTab and PressArrow rely on a focused option
    // being visible.
    if (!visible && window.Focus == control) window.Focus.reset();
}

std::int16_t MemoryWindowSystem::OptionValue(winsys::Form& form, ControlId control)
{
    Operation("OptionValue " + Name(form, control));
    return ControlOf(form, control).Value;
}

const MemoryWindowSystem::Window* MemoryWindowSystem::Current() const
{
    // Null when no window is loaded, and also when there are several.
    return loaded_.size() == 1 ? &loaded_.begin()->second : nullptr;
}

bool MemoryWindowSystem::Focusable(const Window& window, ControlId control) const
{
    // Indexes without a check, so callers must pass a valid control, as Click ensures beforehand.
    const auto kind = window.Owner->Design().Controls[control].Kind;
    return kind != ControlKind::Label && window.Controls[control].Visible;
}

void MemoryWindowSystem::Select(Window& window, ControlId option)
{
    const auto& design = window.Owner->Design().Controls;
    for (ControlId i = 0; i < design.size(); ++i) {
        if (design[i].Kind == ControlKind::OptionButton) {
            // Clears every other option in the same pass, so at most one on the form is selected.
            window.Controls[i].Value =
                i == option ? winsys::OptionSelected : winsys::OptionNotSelected;
        }
    }
}

// A button press or a click on an option, by mouse or keyboard.
void MemoryWindowSystem::Press(Window& window, ControlId control)
{
    // Click calls this for hidden controls too, so this is where such a click is dropped.
    if (!window.Controls[control].Visible) return;
    switch (window.Owner->Design().Controls[control].Kind) {
    case ControlKind::OptionButton:
        Select(window, control);
        break;
    case ControlKind::CommandButton: {
        winsys::Form* owner = window.Owner;  // the window may be gone after the click
        Dispatch([&] { owner->OnClick(control); });
        break;
    }
    case ControlKind::Label:
        break;
    }
}

void MemoryWindowSystem::Click(ControlId control)
{
    if (ended_ || loaded_.empty()) return;
    Window& window = loaded_.begin()->second;
    if (control >= window.Controls.size()) return;
    // Done before the press, because the click handler may unload the form and destroy this
    // record.
    if (Focusable(window, control)) window.Focus = control;
    Press(window, control);
}

void MemoryWindowSystem::Close()
{
    if (ended_ || loaded_.empty()) return;
    Log.push_back("Close #" + std::to_string(loaded_.begin()->second.Serial));
    // Erased directly, without Operation or a call to the form, so FailOn can't make it fail. Run
    // then finds no window left.
    loaded_.erase(loaded_.begin());
}

void MemoryWindowSystem::PressTab(bool backwards)
{
    if (ended_ || loaded_.empty()) return;
    Window& window = loaded_.begin()->second;
    const auto& design = window.Owner->Design().Controls;
    std::vector<ControlId> order;
    for (ControlId i : winsys::TabOrder(window.Owner->Design())) {
        if (Focusable(window, i)) order.push_back(i);
    }
    if (order.empty()) return;
    // Tab visits the option group once, at its selected option when it has one.
    std::vector<ControlId> stops;
    // With options A, B and C, B selected, and then a button, the stops are B and the button. With
    // none selected, the first visible option stands for the group.
    for (ControlId i : order) {
        const bool option = design[i].Kind == ControlKind::OptionButton;
        const bool groupHasStop = std::ranges::any_of(
            stops, [&](ControlId s) { return design[s].Kind == ControlKind::OptionButton; });
        if (!option) {
            stops.push_back(i);
        } else if (!groupHasStop) {
            const auto selected = std::ranges::find_if(order, [&](ControlId j) {
                return design[j].Kind == ControlKind::OptionButton &&
                       window.Controls[j].Value == winsys::OptionSelected;
            });
            stops.push_back(selected != order.end() ? *selected : i);
        }
    }
    ControlId current = window.Focus.value_or(stops.back());
    if (design[current].Kind == ControlKind::OptionButton) {
        // Any focused option counts as the group's one stop, even when it isn't the selected one.
        current = *std::ranges::find_if(
            stops, [&](ControlId s) { return design[s].Kind == ControlKind::OptionButton; });
    }
    auto at = std::ranges::find(stops, current);
    std::size_t index = at == stops.end() ? 0 : static_cast<std::size_t>(at - stops.begin());
    // Adding the size before subtracting 1 keeps the unsigned index from wrapping: backwards from
    // 0 with two stops gives (0 + 2 - 1) % 2 = 1.
    index = backwards ? (index + stops.size() - 1) % stops.size() : (index + 1) % stops.size();
    // Without a focus, Tab enters at the first stop and backwards at the last.
    if (!window.Focus) index = backwards ? stops.size() - 1 : 0;
    window.Focus = stops[index];
}

void MemoryWindowSystem::PressArrow(int step)
{
    if (ended_ || loaded_.empty()) return;
    Window& window = loaded_.begin()->second;
    const auto& design = window.Owner->Design().Controls;
    if (!window.Focus || design[*window.Focus].Kind != ControlKind::OptionButton) return;
    std::vector<ControlId> group;
    for (ControlId i : winsys::TabOrder(window.Owner->Design())) {
        if (design[i].Kind == ControlKind::OptionButton && window.Controls[i].Visible)
            group.push_back(i);
    }
    const auto at = std::ranges::find(group, *window.Focus);
    const auto n = static_cast<long>(group.size());
    // C++ keeps the sign in `step % n`, so n is added: from index 0 of three with step -1, (0 - 1
    // + 3) % 3 = 2, the last option.
    const long next = ((at - group.begin()) + step % n + n) % n;
    window.Focus = group[static_cast<std::size_t>(next)];
    Select(window, *window.Focus);  // arrows in a group move the selection with the focus
}

void MemoryWindowSystem::PressSpace()
{
    if (ended_ || loaded_.empty()) return;
    Window& window = loaded_.begin()->second;
    // Acts like a click on the focused control: it selects an option or runs a button's handler.
    if (window.Focus) Press(window, *window.Focus);
}

}  // namespace testing_support
