#pragma once

#include "window/form1_design.h"
#include "winsys/form.h"
#include "winsys/window_system.h"

namespace testing_support {

// A form whose load unloads it again: the show that loaded it must display
// nothing, touch no destroyed window and leave none on screen.
class SelfUnloadingForm final : public winsys::Form {
public:
    explicit SelfUnloadingForm(winsys::WindowSystem& windowSystem) : windowSystem_(windowSystem) {}
    const winsys::WindowDesign& Design() const override { return window::Form1Design(); }
    void OnLoad() override
    {
        ++Loads;
        windowSystem_.Unload(*this);
    }
    void OnClick(winsys::ControlId) override {}

    int Loads = 0;

private:
    winsys::WindowSystem& windowSystem_;
};

// A form that shows `next` on any press of its button, and stays, or with
// LeavesOnPress unloads itself first.
class OpeningForm final : public winsys::Form {
public:
    OpeningForm(winsys::WindowSystem& windowSystem, winsys::Form& next)
        : windowSystem_(windowSystem), next_(next)
    {
    }
    const winsys::WindowDesign& Design() const override { return window::Form1Design(); }
    void OnLoad() override {}
    void OnClick(winsys::ControlId) override
    {
        if (LeavesOnPress) windowSystem_.Unload(*this);
        windowSystem_.Show(next_);
    }

    bool LeavesOnPress = false;

private:
    winsys::WindowSystem& windowSystem_;
    winsys::Form& next_;
};

}  // namespace testing_support
