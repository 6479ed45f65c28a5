#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "winsys/window_system.h"

namespace testing_support {

// A window system in memory, for tests: windows are records, every operation
// is written to Log, any operation can be made to fail, and a test plays the
// user through UserTurn, called whenever the event loop waits.
class MemoryWindowSystem final : public winsys::WindowSystem {
public:
    struct Control {
        std::u16string Caption;
        bool Visible = true;
        std::int16_t Value = winsys::OptionNotSelected;
    };
    struct Window {
        int Serial = 0;
        winsys::Form* Owner = nullptr;
        std::vector<Control> Controls;
        bool Displayed = false;
        std::optional<winsys::ControlId> Focus;
    };

    // Exit status when the user had nothing more to do and no window was
    // closed: a real event loop would still be waiting.
    static constexpr int StillWaiting = -1000;

    // The user: does one thing to the window system and returns true, or
    // returns false when it has nothing left to do.
    std::function<bool(MemoryWindowSystem&)> UserTurn;

    std::vector<std::string> Log;
    std::vector<std::u16string> Reports;  // run-time error reports, in order
    int WindowsCreated = 0;

    // Makes the `occurrence`-th operation whose log line starts with `prefix`
    // throw RunTimeError instead of taking effect.
    void FailOn(std::string prefix, int occurrence = 1);

    int Run(winsys::Form& startup) override;
    void Show(winsys::Form& form) override;
    void Unload(winsys::Form& form) override;
    void SetCaption(winsys::Form& form, winsys::ControlId control,
                    std::u16string_view text) override;
    void SetVisible(winsys::Form& form, winsys::ControlId control, bool visible) override;
    std::int16_t OptionValue(winsys::Form& form, winsys::ControlId control) override;

    // The user's actions on the displayed window. Each is one event; after
    // the program has ended they do nothing.
    void Click(winsys::ControlId control);  // a mouse click on any control
    void Close();                           // the close box
    void PressTab(bool backwards = false);
    void PressArrow(int step);  // +1 down/right, -1 up/left
    void PressSpace();

    // The one loaded window, or nullptr.
    const Window* Current() const;
    bool Ended() const { return ended_; }

private:
    void Operation(const std::string& line);  // logs it, or throws when told to fail
    Window& LoadedWindow(winsys::Form& form);
    Control& ControlOf(winsys::Form& form, winsys::ControlId control);
    void Select(Window& window, winsys::ControlId option);
    void Press(Window& window, winsys::ControlId control);
    bool Focusable(const Window& window, winsys::ControlId control) const;
    template <class Event>
    void Dispatch(Event&& event);
    std::string Name(winsys::Form& form, winsys::ControlId control) const;

    std::map<winsys::Form*, Window> loaded_;
    std::map<std::string, int> failAt_;
    std::map<std::string, int> seen_;
    bool ended_ = false;
    int exitStatus_ = StillWaiting;
};

}  // namespace testing_support
