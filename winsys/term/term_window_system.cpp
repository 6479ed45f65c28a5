#include "term_window_system.h"

#include <algorithm>
#include <exception>
#include <istream>
#include <new>
#include <ostream>
#include <streambuf>

#include "winsys/run_time_error.h"

namespace winsys::term {

namespace {

constexpr std::u16string_view SelectedMark = u"(*) ";
constexpr std::u16string_view NotSelectedMark = u"( ) ";

std::string_view TrimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The option a one-character answer names, counting from 1: "1" or "a"/"A"
// for the first option button in tab order, and so on.
std::size_t OptionNumberOf(std::string_view answer)
{
    if (answer.size() != 1) return 0;
    const char c = answer[0];
    if (c >= '1' && c <= '9') return static_cast<std::size_t>(c - '0');
    if (c >= 'a' && c <= 'i') return static_cast<std::size_t>(c - 'a' + 1);
    if (c >= 'A' && c <= 'I') return static_cast<std::size_t>(c - 'A' + 1);
    return 0;
}

}  // namespace

TermWindowSystem::TermWindowSystem(std::istream& in, std::ostream& out, std::ostream& err,
                                   Options options)
    : in_(in), out_(out), err_(err), options_(options)
{
}

// The event boundary: a run-time error is reported once and ends the program.
template <class Event>
void TermWindowSystem::Dispatch(Event&& event)
{
    if (ended_) return;
    if (const auto report = CatchRunTimeError(event)) Report(*report);
}

void TermWindowSystem::Report(const std::u16string& message)
{
    out_.flush();  // what the user has seen comes before the report
    err_ << options_.Codeset.Encode(message) << '\n';
    err_.flush();
    ended_ = true;
    exitStatus_ = RunTimeErrorExitStatus;
}

int TermWindowSystem::Run(Form& startup)
{
    Dispatch([&] {
        line_.Text.reserve(options_.MaxLineBytes + 1);
        Show(startup);
    });
    while (!ended_ && Active() != nullptr) {
        Dispatch([&] {
            PrintStale();
            Prompt();
        });
        Dispatch([&] { ReadAndHandle(); });
    }
    return exitStatus_;
}

// Reads the next line into `line`; false at the end of input. Bytes past the
// bound are counted out, never kept. Running out of memory stays what it is;
// any other failure of the stream is a read error.
bool TermWindowSystem::ReadLine(Line& line)
{
    line.Text.clear();
    line.TooLong = false;
    line.Partial = false;
    if (inputEnded_) return false;
    std::streambuf* const input = in_.rdbuf();
    if (input == nullptr) throw RunTimeError("无法读取标准输入");
    bool read = false;
    try {
        for (;;) {
            const auto c = input->sbumpc();
            if (c == std::streambuf::traits_type::eof()) {
                inputEnded_ = true;
                line.Partial = true;
                break;
            }
            if (c == '\n') break;
            read = true;
            // One byte over the bound is kept, for a carriage return that does not count.
            if (line.Text.size() <= options_.MaxLineBytes) {
                line.Text.push_back(static_cast<char>(c));
            } else {
                line.TooLong = true;
            }
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const RunTimeError&) {
        throw;
    } catch (const std::exception& error) {
        throw RunTimeError(std::string("无法读取标准输入：") + error.what());
    } catch (...) {
        throw RunTimeError("无法读取标准输入");
    }
    if (line.Partial && !read) return false;  // nothing after the last newline
    if (!line.Text.empty() && line.Text.back() == '\r') line.Text.pop_back();
    if (line.Text.size() > options_.MaxLineBytes) line.TooLong = true;
    return true;
}

void TermWindowSystem::ReadAndHandle()
{
    if (ReadLine(line_)) {
        // At a terminal the user's partial line is still on the screen,
        // with the cursor after it: what follows starts a line of its own.
        if (line_.Partial && options_.Interactive) {
            out_ << '\n';
            Flush();
        }
        HandleLine(line_);
        return;
    }
    if (options_.Interactive) {
        out_ << '\n';  // leave the shell's prompt a line of its own
        Flush();
    }
    CloseActive();
}

void TermWindowSystem::HandleLine(const Line& line)
{
    const std::string_view answer = TrimBlanks(line.Text);
    // A line is typed at the keyboard; one typed ahead while a page turned
    // was typed at the window unloaded since, and goes on to the one shown.
    turnInput_.OnKey();
    static_assert(TurnInputRules::ForUnloadedWindow(InputKind::Key) == InputVerdict::ForwardToPage);
    Window& window = *Active();
    if (line.TooLong) {
        PrintHint();
    } else if (answer.empty()) {
        PressButton(window);
    } else if (answer == "q" || answer == "Q") {
        CloseActive();
    } else if (const std::size_t number = OptionNumberOf(answer); number != 0) {
        Select(window, number);
    } else {
        PrintHint();
    }
}

void TermWindowSystem::Select(Window& window, std::size_t optionNumber)
{
    std::size_t seen = 0;
    for (const ControlId id : window.TabOrder) {
        if (window.Owner->Design().Controls[id].Kind != ControlKind::OptionButton) continue;
        if (++seen != optionNumber) continue;
        if (!window.Controls[id].Visible) break;
        // The options of a window form one group: selecting one clears the others.
        for (const ControlId other : window.TabOrder) {
            if (window.Owner->Design().Controls[other].Kind == ControlKind::OptionButton) {
                window.Controls[other].Value = other == id ? OptionSelected : OptionNotSelected;
            }
        }
        MarkChanged(window, Stale::Options);
        return;
    }
    PrintHint();  // no such option on this page
}

void TermWindowSystem::PressButton(Window& window)
{
    for (const ControlId id : window.TabOrder) {
        if (window.Owner->Design().Controls[id].Kind == ControlKind::CommandButton &&
            window.Controls[id].Visible) {
            // The click may unload this very window: nothing of it is used after.
            window.Owner->OnClick(id);
            return;
        }
    }
}

// The user closed the window in front. The program handles no close event.
void TermWindowSystem::CloseActive()
{
    const auto active = std::find_if(windows_.rbegin(), windows_.rend(),
                                     [](const Window& w) { return w.Displayed; });
    if (active == windows_.rend()) {
        windows_.clear();
        return;
    }
    windows_.erase(std::next(active).base());
    if (Window* next = Active()) next->Printed = Stale::All;
}

TermWindowSystem::Window* TermWindowSystem::Find(Form& form)
{
    const auto found = std::find_if(windows_.begin(), windows_.end(),
                                    [&](const Window& w) { return w.Owner == &form; });
    return found == windows_.end() ? nullptr : &*found;
}

TermWindowSystem::Window& TermWindowSystem::Loaded(Form& form)
{
    Window* window = Find(form);
    if (window == nullptr) throw RunTimeError("窗口未加载");
    return *window;
}

TermWindowSystem::Control& TermWindowSystem::ControlOf(Form& form, ControlId control)
{
    Window& window = Loaded(form);
    if (control >= window.Controls.size()) throw RunTimeError("控件不存在");
    return window.Controls[control];
}

TermWindowSystem::Window* TermWindowSystem::Active()
{
    const auto active = std::find_if(windows_.rbegin(), windows_.rend(),
                                     [](const Window& w) { return w.Displayed; });
    return active == windows_.rend() ? nullptr : &*active;
}

void TermWindowSystem::MarkChanged(Window& window, Stale what)
{
    if (window.Displayed && what > window.Printed) window.Printed = what;
}

void TermWindowSystem::Show(Form& form)
{
    if (Find(form) == nullptr) {
        Window window;
        window.Owner = &form;
        const auto& design = form.Design().Controls;
        for (const ControlDesign& control : design) {
            window.Controls.push_back(Control{std::u16string(control.Caption)});
        }
        window.TabOrder = TabOrder(form.Design());
        windows_.push_back(std::move(window));
        form.OnLoad();
    }
    Window* window = Find(form);
    if (window == nullptr || window == Active()) return;  // unloaded by its load, or in front
    // Bring it to the front: the window displayed last takes the input.
    const auto at = windows_.begin() + (window - windows_.data());
    std::rotate(at, at + 1, windows_.end());
    windows_.back().Displayed = true;
    windows_.back().Printed = Stale::All;
}

void TermWindowSystem::Unload(Form& form)
{
    const auto found = std::find_if(windows_.begin(), windows_.end(),
                                    [&](const Window& w) { return w.Owner == &form; });
    if (found == windows_.end()) return;
    const bool wasActive = &*found == Active();
    windows_.erase(found);
    turnInput_.OnTurn();
    if (Window* next = Active(); wasActive && next != nullptr) next->Printed = Stale::All;
}

void TermWindowSystem::SetCaption(Form& form, ControlId control, std::u16string_view text)
{
    Control& target = ControlOf(form, control);
    if (target.Caption == text) return;
    target.Caption = text;
    MarkChanged(Loaded(form), Stale::All);
}

void TermWindowSystem::SetVisible(Form& form, ControlId control, bool visible)
{
    Control& target = ControlOf(form, control);
    if (target.Visible == visible) return;
    target.Visible = visible;
    MarkChanged(Loaded(form), Stale::All);
}

std::int16_t TermWindowSystem::OptionValue(Form& form, ControlId control)
{
    const Control& target = ControlOf(form, control);
    if (form.Design().Controls[control].Kind != ControlKind::OptionButton) {
        throw RunTimeError("控件不是选项按钮");
    }
    return target.Value;
}

void TermWindowSystem::PrintStale()
{
    Window* window = Active();
    if (window == nullptr || window->Printed == Stale::Nothing) return;
    if (window->Printed == Stale::Options) {
        PrintOptions(*window);
    } else {
        const auto& design = window->Owner->Design();
        if (options_.Interactive) {
            out_ << '\n';
            PrintLine(u"==== " + std::u16string(design.Title) + u" ====");
        }
        for (const ControlId id : window->TabOrder) {
            const Control& control = window->Controls[id];
            if (!control.Visible) continue;
            switch (design.Controls[id].Kind) {
            case ControlKind::Label:
                PrintLine(control.Caption);
                break;
            case ControlKind::OptionButton:
                PrintLine(OptionLine(control));
                break;
            case ControlKind::CommandButton:
                PrintLine(u"[" + control.Caption + u"]");
                break;
            }
        }
        // At a terminal the keys are shown as they come to matter: on the
        // first window, and again when a window takes other keys.
        if (options_.Interactive) {
            if (std::u16string hint = HintFor(*window); hint != shownHint_) {
                PrintLine(hint);
                shownHint_ = std::move(hint);
            }
        }
    }
    window->Printed = Stale::Nothing;
    Flush();
}

void TermWindowSystem::PrintOptions(const Window& window)
{
    for (const ControlId id : window.TabOrder) {
        const Control& control = window.Controls[id];
        if (window.Owner->Design().Controls[id].Kind == ControlKind::OptionButton &&
            control.Visible) {
            PrintLine(OptionLine(control));
        }
    }
}

// An option's line: its mark, then its caption exactly as set.
std::u16string TermWindowSystem::OptionLine(const Control& option)
{
    return std::u16string(option.Value == OptionSelected ? SelectedMark : NotSelectedMark) +
           option.Caption;
}

void TermWindowSystem::PrintLine(std::u16string_view text)
{
    out_ << options_.Codeset.Encode(text) << '\n';
}

// The keys that do something on `window`, from what it shows: the numbers
// of its visible options, Enter where it has a button, q always.
std::u16string TermWindowSystem::HintFor(const Window& window) const
{
    std::u16string numbers;
    bool button = false;
    char16_t number = u'0';
    for (const ControlId id : window.TabOrder) {
        const ControlKind kind = window.Owner->Design().Controls[id].Kind;
        if (kind == ControlKind::OptionButton) {
            ++number;
            if (!window.Controls[id].Visible || number > u'9') continue;
            if (!numbers.empty()) numbers += u"、";
            numbers += number;
        } else if (kind == ControlKind::CommandButton && window.Controls[id].Visible) {
            button = true;
        }
    }
    std::u16string hint = u"请";
    if (!numbers.empty()) hint += u"输入 " + numbers + u" 选择答案，";
    if (button) hint += u"直接回车继续，";
    if (numbers.empty() && !button) hint += u"输入 ";
    return hint + u"q 退出";
}

void TermWindowSystem::PrintHint()
{
    if (const Window* window = Active()) PrintLine(HintFor(*window));
    Flush();
}

void TermWindowSystem::Prompt()
{
    if (!options_.Interactive) return;
    out_ << "> ";
    Flush();
}

void TermWindowSystem::Flush()
{
    out_.flush();
    if (!out_) throw RunTimeError("无法写入标准输出");
}

}  // namespace winsys::term
