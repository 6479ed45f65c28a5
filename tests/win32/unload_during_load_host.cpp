// A Windows program on the real window system whose forms unload themselves
// while they load, for unload_during_load.py to watch from the X server:
//
//   unload_during_load_host start    the start-up form unloads itself in its
//                                    load
//   unload_during_load_host stays    the first two presses of the start-up
//                                    window's button each show a form that
//                                    unloads itself in its load; the third
//                                    turns to a plain window
//   unload_during_load_host leaves   the press unloads the window pressed,
//                                    then shows a form that unloads itself in
//                                    its load
//
// Every window is titled Form1. Its status is the window system's.
#include <cstdio>
#include <cstring>

#include "tests/support/self_unloading_form.h"
#include "window/form1_design.h"
#include "winsys/form.h"
#include "winsys/window_system.h"

namespace {

using testing_support::SelfUnloadingForm;

// A window as designed, that nothing changes.
class PlainForm final : public winsys::Form {
public:
    const winsys::WindowDesign& Design() const override { return window::Form1Design(); }
    void OnLoad() override {}
    void OnClick(winsys::ControlId) override {}
};

// Its first presses show `unloading`; the press after them turns to `last`.
class Opener final : public winsys::Form {
public:
    Opener(winsys::WindowSystem& windowSystem, winsys::Form& unloading, winsys::Form& last)
        : windowSystem_(windowSystem), unloading_(unloading), last_(last)
    {
    }
    const winsys::WindowDesign& Design() const override { return window::Form1Design(); }
    void OnLoad() override {}
    void OnClick(winsys::ControlId) override
    {
        if (++presses_ <= UnloadingShows) {
            windowSystem_.Show(unloading_);
            return;
        }
        windowSystem_.Unload(*this);
        windowSystem_.Show(last_);
    }

    static constexpr int UnloadingShows = 2;

private:
    winsys::WindowSystem& windowSystem_;
    winsys::Form& unloading_;
    winsys::Form& last_;
    int presses_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    const char* mode = argc == 2 ? argv[1] : "";
    auto windowSystem = winsys::CreateWindowSystem();
    SelfUnloadingForm unloading(*windowSystem);
    if (std::strcmp(mode, "start") == 0) return windowSystem->Run(unloading);
    if (std::strcmp(mode, "stays") == 0) {
        PlainForm last;
        Opener opener(*windowSystem, unloading, last);
        return windowSystem->Run(opener);
    }
    if (std::strcmp(mode, "leaves") == 0) {
        testing_support::OpeningForm opener(*windowSystem, unloading);
        opener.LeavesOnPress = true;
        return windowSystem->Run(opener);
    }
    std::fprintf(stderr, "usage: unload_during_load_host start|stays|leaves\n");
    return 2;
}
