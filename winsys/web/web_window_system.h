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
