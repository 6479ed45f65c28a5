// Test builds of a quiz program that end in a run-time error, so that the
// error's report can be seen from outside (under Wine, in a browser), or
// (fault 3) whose start-up form unloads itself in its load. QUIZ_FAULT
// chooses the fault; QUIZ_FAULT_CAPTION_ERROR names the toolkit call that
// fault 2 pretends has failed.
#include <memory>
#include <string>

#include "self_unloading_form.h"
#include "window/form1.h"
#include "winsys/run_time_error.h"

namespace {

#if QUIZ_FAULT == 1
// The next press overflows PageIndex. No page has that index, so the window
// shows its design state.
constexpr quiz::QuizState Start{.PageIndex = 32767, .Score = 0};

int Run(winsys::WindowSystem& windowSystem)
{
    auto form = std::make_unique<window::Form1>(windowSystem, Start);
    return windowSystem.Run(*form);
}
#elif QUIZ_FAULT == 2
// The real window system, except that it rejects every caption: the first
// page fails while it is being loaded.
class RejectingCaptions final : public winsys::WindowSystem {
public:
    explicit RejectingCaptions(winsys::WindowSystem& real) : real_(real) {}
    int Run(winsys::Form& startup) override { return real_.Run(startup); }
    void Show(winsys::Form& form) override { real_.Show(form); }
    void Unload(winsys::Form& form) override { real_.Unload(form); }
    void SetCaption(winsys::Form&, winsys::ControlId, std::u16string_view) override
    {
        throw winsys::RunTimeError(QUIZ_FAULT_CAPTION_ERROR " failed (injected)");
    }
    void SetVisible(winsys::Form& form, winsys::ControlId control, bool visible) override
    {
        real_.SetVisible(form, control, visible);
    }
    std::int16_t OptionValue(winsys::Form& form, winsys::ControlId control) override
    {
        return real_.OptionValue(form, control);
    }

private:
    winsys::WindowSystem& real_;
};

int Run(winsys::WindowSystem& windowSystem)
{
    auto rejecting = std::make_unique<RejectingCaptions>(windowSystem);
    return window::StartUp(*rejecting);
}
#elif QUIZ_FAULT == 3
int Run(winsys::WindowSystem& windowSystem)
{
    testing_support::SelfUnloadingForm form(windowSystem);
    return windowSystem.Run(form);
}
#else
#error "QUIZ_FAULT must be 1 (overflow), 2 (rejected caption) or 3 (unload at load)"
#endif

}  // namespace

int main()
{
    auto windowSystem = winsys::CreateWindowSystem();
    return Run(*windowSystem);
}
