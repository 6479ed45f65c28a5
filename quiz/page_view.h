#pragma once

#include <string_view>

#include "option_choice.h"

namespace quiz {

// What the quiz logic needs of a window: five ways to show a page and one way
// to read the user's answer. Any operation may throw to report a failure; the
// logic never catches it.
class PageView {
public:
    virtual void SetLabelText(std::u16string_view text) = 0;
    virtual void SetOptionText(OptionChoice choice, std::u16string_view text) = 0;
    virtual void HideOption(OptionChoice choice) = 0;
    virtual void SetButtonText(std::u16string_view text) = 0;
    virtual void HideButton() = 0;
    virtual bool IsOptionSelected(OptionChoice choice) = 0;

protected:
    PageView() = default;
    PageView(const PageView&) = default;
    PageView& operator=(const PageView&) = default;
    ~PageView() = default;
};

}  // namespace quiz
