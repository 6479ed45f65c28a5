#include "web_window_system.h"

#include <algorithm>
#include <string>

#include <emscripten/emscripten.h>

#include "dom.h"
#include "winsys/run_time_error.h"
#include "winsys/twips.h"

namespace winsys::web {

namespace {

// A CSS pixel is 1/96 inch whatever the screen; the browser scales it.
constexpr int CssPixelsPerInch = 96;

int CssPixels(int twips) { return TwipsToPixels(twips, CssPixelsPerInch); }

int Length(std::u16string_view text) { return static_cast<int>(text.size()); }

}  // namespace

WebWindowSystem* WebWindowSystem::instance_ = nullptr;

WebWindowSystem::WebWindowSystem()
{
    instance_ = this;
    quiz_dom_start();
}

WebWindowSystem::~WebWindowSystem()
{
    if (instance_ == this) instance_ = nullptr;
}

// ---- program operations -------------------------------------------------

int WebWindowSystem::Run(Form& startup)
{
    Dispatch([&] { Show(startup); });
    if (ended_) return exitStatus_;
    // The page's events run the program on from here: leave main's frames as
    // they are, without their destructors (pre.js's ready() catches this).
    emscripten_exit_with_live_runtime();
}

void WebWindowSystem::Show(Form& form)
{
    if (Find(form) == nullptr) {
        Load(form);
        if (Find(form) == nullptr) {
            // Unloaded by its own load: nothing to display, and with no window
            // left the run is over as after the last close.
            if (loaded_.empty() && !ended_) End(0);
            return;
        }
    }
    if (!quiz_dom_show(LoadedFor(form).Handle)) throw RunTimeError("无法显示窗口");
}

void WebWindowSystem::Unload(Form& form)
{
    const LoadedWindow* window = Find(form);
    if (window == nullptr) return;
    const int handle = window->Handle;
    RemoveRecord(handle);
    inputRules_.OnTurn();
    if (!quiz_dom_remove(handle)) throw RunTimeError("无法移除窗口");
}

void WebWindowSystem::SetCaption(Form& form, ControlId control, std::u16string_view text)
{
    if (!quiz_dom_set_caption(LoadedFor(form).Handle, ControlHandle(form, control), text.data(),
                              Length(text))) {
        throw RunTimeError("无法设置控件文字");
    }
}

void WebWindowSystem::SetVisible(Form& form, ControlId control, bool visible)
{
    if (!quiz_dom_set_visible(LoadedFor(form).Handle, ControlHandle(form, control),
                              visible ? 1 : 0)) {
        throw RunTimeError("无法设置控件可见性");
    }
}

std::int16_t WebWindowSystem::OptionValue(Form& form, ControlId control)
{
    switch (quiz_dom_option_checked(LoadedFor(form).Handle, ControlHandle(form, control))) {
    case 1:
        return OptionSelected;
    case 0:
        return OptionNotSelected;
    default:
        throw RunTimeError(std::string(form.Design().Controls[control].Name) + " 不是选项按钮");
    }
}

// ---- loading -------------------------------------------------------------

// The window element is built off the page and shown only by Show, after the
// load event: the page never paints a window in its design state.
void WebWindowSystem::Load(Form& form)
{
    const WindowDesign& design = form.Design();
    const int handle = nextHandle_++;
    if (!quiz_dom_create_window(handle, design.Title.data(), Length(design.Title),
                                CssPixels(design.ClientWidth), CssPixels(design.ClientHeight))) {
        throw RunTimeError("无法创建窗口");
    }
    loaded_.push_back({.Owner = &form, .Handle = handle});
    // Added in tab order, which is then the document's order.
    for (const ControlId id : TabOrder(design)) {
        const ControlDesign& control = design.Controls[id];
        if (!quiz_dom_add_control(handle, static_cast<int>(id), static_cast<int>(control.Kind),
                                  control.Caption.data(), Length(control.Caption),
                                  CssPixels(control.Left), CssPixels(control.Top),
                                  CssPixels(control.Width), CssPixels(control.Height))) {
            throw RunTimeError("无法创建控件 " + std::string(control.Name));
        }
    }
    form.OnLoad();
}

// ---- events --------------------------------------------------------------

void WebWindowSystem::Deliver(int window, int control, Event event)
{
    if (instance_ != nullptr) instance_->Handle(window, control, event);
}

bool WebWindowSystem::Pointer(bool release, const PointerEvent& event)
{
    if (instance_ == nullptr) return true;
    TurnInputRules& rules = instance_->inputRules_;
    return (release ? rules.OnRelease(event) : rules.OnPress(event)) != InputVerdict::Drop;
}

void WebWindowSystem::Key()
{
    if (instance_ != nullptr) instance_->inputRules_.OnKey();
}

// Input for a window that is no longer loaded is dropped: only the window on
// the page now takes the user's acts.
void WebWindowSystem::Handle(int window, int control, Event event)
{
    Dispatch([&] {
        LoadedWindow* loaded = Find(window);
        if (loaded == nullptr) return;
        if (event == Event::Close) {
            RemoveRecord(window);
            quiz_dom_remove(window);
            if (loaded_.empty()) End(0);
            return;
        }
        const auto& controls = loaded->Owner->Design().Controls;
        if (control < 0 || static_cast<std::size_t>(control) >= controls.size()) return;
        const auto id = static_cast<ControlId>(control);
        if (controls[id].Kind == ControlKind::CommandButton) loaded->Owner->OnClick(id);
    });
}

// ---- run-time errors and the end -----------------------------------------

// The event boundary: a run-time error is reported once and ends the run.
template <class Handler>
void WebWindowSystem::Dispatch(Handler&& handler)
{
    if (ended_) return;
    if (const auto report = CatchRunTimeError(handler)) Fail(*report);
}

// No window stays to be used; the report is shown and the run ends.
void WebWindowSystem::Fail(const std::u16string& report)
{
    loaded_.clear();
    ended_ = true;
    exitStatus_ = RunTimeErrorExitStatus;
    quiz_dom_fail(RunTimeErrorTitle.data(), Length(RunTimeErrorTitle), report.data(),
                  Length(report));
}

void WebWindowSystem::End(int status)
{
    ended_ = true;
    exitStatus_ = status;
    quiz_dom_end(status);
}

// ---- lookups -------------------------------------------------------------

WebWindowSystem::LoadedWindow* WebWindowSystem::Find(const Form& form)
{
    const auto found = std::find_if(loaded_.begin(), loaded_.end(),
                                    [&](const LoadedWindow& w) { return w.Owner == &form; });
    return found == loaded_.end() ? nullptr : &*found;
}

WebWindowSystem::LoadedWindow* WebWindowSystem::Find(int handle)
{
    const auto found = std::find_if(loaded_.begin(), loaded_.end(),
                                    [&](const LoadedWindow& w) { return w.Handle == handle; });
    return found == loaded_.end() ? nullptr : &*found;
}

WebWindowSystem::LoadedWindow& WebWindowSystem::LoadedFor(Form& form)
{
    LoadedWindow* window = Find(form);
    if (window == nullptr) throw RunTimeError(std::string(form.Design().Name) + " 窗口未加载");
    return *window;
}

int WebWindowSystem::ControlHandle(Form& form, ControlId control)
{
    if (control >= form.Design().Controls.size()) {
        throw RunTimeError(std::string(form.Design().Name) + " 没有控件 " +
                           std::to_string(control));
    }
    return static_cast<int>(control);
}

void WebWindowSystem::RemoveRecord(int handle)
{
    std::erase_if(loaded_, [&](const LoadedWindow& w) { return w.Handle == handle; });
}

}  // namespace winsys::web

// time: the event's time stamp in milliseconds; kind: 0 mouse, 1 pen, 2 touch.
extern "C" EMSCRIPTEN_KEEPALIVE int quiz_web_pointer(int release, double time, double x, double y,
                                                     int button, int kind)
{
    using winsys::PointerKind;
    const winsys::PointerEvent event{
        // Modulo 2^32, as the rules take it; a page's clock starts at 0.
        .TimeMs = static_cast<std::uint32_t>(static_cast<std::uint64_t>(time < 0 ? 0 : time)),
        .X = x,
        .Y = y,
        .Button = button,
        .Kind = kind == 2   ? PointerKind::Touch
                : kind == 1 ? PointerKind::Pen
                            : PointerKind::Mouse,
    };
    return winsys::web::WebWindowSystem::Pointer(release != 0, event) ? 1 : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE void quiz_web_key() { winsys::web::WebWindowSystem::Key(); }

extern "C" EMSCRIPTEN_KEEPALIVE void quiz_web_event(int window, int control, int event)
{
    using winsys::web::WebWindowSystem;
    if (event != static_cast<int>(WebWindowSystem::Event::Click) &&
        event != static_cast<int>(WebWindowSystem::Event::Close)) {
        return;
    }
    WebWindowSystem::Deliver(window, control, static_cast<WebWindowSystem::Event>(event));
}
