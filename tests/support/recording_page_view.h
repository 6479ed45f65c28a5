#pragma once

#include <set>
#include <string>
#include <vector>

#include "quiz/page_view.h"

namespace testing_support {

// A PageView that writes down every call, in order, as one line of text
// ("SetOptionText B \"B 晴雯 \""), and answers IsOptionSelected from the set of
// options a test has selected.
class RecordingPageView final : public quiz::PageView {
public:
    std::vector<std::u16string> Calls;
    std::set<quiz::OptionChoice> Selected;

    void SetLabelText(std::u16string_view text) override
    {
        Calls.push_back(u"SetLabelText " + Quoted(text));
    }
    void SetOptionText(quiz::OptionChoice choice, std::u16string_view text) override
    {
        Calls.push_back(u"SetOptionText " + Letter(choice) + u" " + Quoted(text));
    }
    void HideOption(quiz::OptionChoice choice) override
    {
        Calls.push_back(u"HideOption " + Letter(choice));
    }
    void SetButtonText(std::u16string_view text) override
    {
        Calls.push_back(u"SetButtonText " + Quoted(text));
    }
    void HideButton() override { Calls.push_back(u"HideButton"); }
    bool IsOptionSelected(quiz::OptionChoice choice) override
    {
        Calls.push_back(u"IsOptionSelected " + Letter(choice));
        return Selected.contains(choice);
    }

    static std::u16string Letter(quiz::OptionChoice choice)
    {
        return std::u16string(1, static_cast<char16_t>(u'A' + quiz::IndexOf(choice)));
    }

private:
    static std::u16string Quoted(std::u16string_view text)
    {
        return u"\"" + std::u16string(text) + u"\"";
    }
};

}  // namespace testing_support
