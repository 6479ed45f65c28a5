#pragma once

#include "quiz/page_view.h"
#include "quiz/quiz_state.h"
#include "winsys/form.h"
#include "winsys/window_system.h"

namespace window {

// The quiz's one window. The object lives for the whole run and owns the
// quiz state; its window is discarded and loaded anew from the design for
// every page, and the load event puts the page on it.
class Form1 final : public winsys::Form, private quiz::PageView {
public:
    // A run starts from the zero-filled state; a test may hand in another.
    explicit Form1(winsys::WindowSystem& windowSystem, quiz::QuizState state = {})
        : windowSystem_(windowSystem), state_(state)
    {
    }

    const winsys::WindowDesign& Design() const override;
    void OnLoad() override;
    void OnClick(winsys::ControlId control) override;

    const quiz::QuizState& State() const { return state_; }

private:
    void SetLabelText(std::u16string_view text) override;
    void SetOptionText(quiz::OptionChoice choice, std::u16string_view text) override;
    void HideOption(quiz::OptionChoice choice) override;
    void SetButtonText(std::u16string_view text) override;
    void HideButton() override;
    bool IsOptionSelected(quiz::OptionChoice choice) override;

    winsys::WindowSystem& windowSystem_;
    quiz::QuizState state_{};
};

// Starts the program with Form1 as its start-up window and returns its exit
// status.
int StartUp(winsys::WindowSystem& windowSystem);

}  // namespace window
