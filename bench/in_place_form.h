#pragma once

#include "quiz/advance.h"
#include "quiz/page_view.h"
#include "quiz/show_page.h"
#include "window/form1_design.h"
#include "winsys/form.h"
#include "winsys/window_system.h"

namespace bench {

// Form1 as it would be if it turned the page by putting the window back to
// its design in place instead of discarding and reloading it: the baseline
// the page cycle is measured against.
class InPlaceForm1 final : public winsys::Form, private quiz::PageView {
public:
    explicit InPlaceForm1(winsys::WindowSystem& windowSystem) : ws_(windowSystem) {}

    const winsys::WindowDesign& Design() const override { return window::Form1Design(); }
    void OnLoad() override { quiz::ShowPage(state_, *this); }
    void OnClick(winsys::ControlId) override
    {
        quiz::Advance(state_, *this);
        for (winsys::ControlId id = 0; id < Design().Controls.size(); ++id) {
            ws_.SetCaption(*this, id, Design().Controls[id].Caption);
            ws_.SetVisible(*this, id, true);
        }
        quiz::ShowPage(state_, *this);
    }
    const quiz::QuizState& State() const { return state_; }

private:
    winsys::ControlId Option(quiz::OptionChoice c) const
    {
        return window::Option1 + static_cast<winsys::ControlId>(quiz::IndexOf(c));
    }
    void SetLabelText(std::u16string_view t) override { ws_.SetCaption(*this, window::Label1, t); }
    void SetOptionText(quiz::OptionChoice c, std::u16string_view t) override
    {
        ws_.SetCaption(*this, Option(c), t);
    }
    void HideOption(quiz::OptionChoice c) override { ws_.SetVisible(*this, Option(c), false); }
    void SetButtonText(std::u16string_view t) override
    {
        ws_.SetCaption(*this, window::Command1, t);
    }
    void HideButton() override { ws_.SetVisible(*this, window::Command1, false); }
    bool IsOptionSelected(quiz::OptionChoice c) override
    {
        return ws_.OptionValue(*this, Option(c)) == winsys::OptionSelected;
    }

    winsys::WindowSystem& ws_;
    quiz::QuizState state_{};
};

}  // namespace bench
