/*
 * Looks up the row for the state's page and replays it on the view through three helpers, one for
 * each part of the row. No helper brings back a control that an earlier page hid, so each page
 * needs a view still in its design state.
 */
#include "show_page.h"

#include "page_table.h"
#include "result_text.h"

namespace quiz {

namespace {

void ShowLabel(const PageContent& page, const QuizState& state, PageView& view)
{
    if (page.Label) {
        view.SetLabelText(*page.Label);
    } else {
        view.SetLabelText(ResultText(state.Score));
    }
}

void ShowOptions(const PageContent& page, PageView& view)
{
    for (const OptionChoice choice : AllOptionChoices) {
        if (page.Options) {
            // Text and control are paired by IndexOf(choice), not by the loop's order.
            view.SetOptionText(choice, (*page.Options)[static_cast<std::size_t>(IndexOf(choice))]);
        } else {
            view.HideOption(choice);
        }
    }
}

void ShowButton(const PageContent& page, PageView& view)
{
    switch (page.Button.Action) {
    case ButtonContent::Kind::SetCaption:
        view.SetButtonText(page.Button.Caption);
        break;
    case ButtonContent::Kind::KeepDesignCaption:
        break;
    case ButtonContent::Kind::Hide:
        view.HideButton();
        break;
    }
}

}  // namespace

void ShowPage(const QuizState& state, PageView& view)
{
    const PageContent* page = FindPage(state.PageIndex);
    // Checked before any call, so an unknown index leaves the view untouched.
    if (page == nullptr) {
        return;
    }
    ShowLabel(*page, state, view);
    ShowOptions(*page, view);
    ShowButton(*page, view);
}

}  // namespace quiz
