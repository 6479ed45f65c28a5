#include "form1.h"

#include <memory>

#include "form1_design.h"
#include "quiz/advance.h"
#include "quiz/show_page.h"

namespace window {

namespace {

winsys::ControlId OptionButtonOf(quiz::OptionChoice choice)
{
    return Option1 + static_cast<winsys::ControlId>(quiz::IndexOf(choice));
}

}  // namespace

const winsys::WindowDesign& Form1::Design() const { return Form1Design(); }

void Form1::OnLoad() { quiz::ShowPage(state_, *this); }

// The page turn: score while the old window still shows the choice, then
// discard it and load a new one, all inside the click so the program never
// runs without a window.
void Form1::OnClick(winsys::ControlId control)
{
    if (control != Command1) {
        return;
    }
    quiz::Advance(state_, *this);
    windowSystem_.Unload(*this);
    windowSystem_.Show(*this);
}

void Form1::SetLabelText(std::u16string_view text)
{
    windowSystem_.SetCaption(*this, Label1, text);
}

void Form1::SetOptionText(quiz::OptionChoice choice, std::u16string_view text)
{
    windowSystem_.SetCaption(*this, OptionButtonOf(choice), text);
}

void Form1::HideOption(quiz::OptionChoice choice)
{
    windowSystem_.SetVisible(*this, OptionButtonOf(choice), false);
}

void Form1::SetButtonText(std::u16string_view text)
{
    windowSystem_.SetCaption(*this, Command1, text);
}

void Form1::HideButton() { windowSystem_.SetVisible(*this, Command1, false); }

bool Form1::IsOptionSelected(quiz::OptionChoice choice)
{
    return windowSystem_.OptionValue(*this, OptionButtonOf(choice)) == winsys::OptionSelected;
}

int StartUp(winsys::WindowSystem& windowSystem)
{
    auto form = std::make_unique<Form1>(windowSystem);
    return windowSystem.Run(*form);
}

}  // namespace window
