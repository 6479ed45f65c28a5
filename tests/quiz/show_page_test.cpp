#include <gtest/gtest.h>

#include "quiz/show_page.h"
#include "quiz_fixture.h"
#include "support/recording_page_view.h"
#include "winsys/utf.h"

namespace {

using quiz::QuizState;
using testing_support::RecordingPageView;

// The calls a page's load must make, in order, from the tests' own account
// of the quiz: the label, the options A to C, then the button, which keeps
// its design caption where the page shows that one.
std::vector<std::u16string> ExpectedCalls(int page)
{
    const fixture::Page& row = fixture::Pages[static_cast<std::size_t>(page)];
    std::vector<std::u16string> calls{u"SetLabelText \"" + fixture::LabelOf(page) + u"\""};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::u16string letter(1, static_cast<char16_t>(u'A' + i));
        calls.push_back(row.HasOptions ? u"SetOptionText " + letter + u" \"" +
                                             std::u16string(row.Options[i]) + u"\""
                                       : u"HideOption " + letter);
    }
    if (!row.HasButton) {
        calls.push_back(u"HideButton");
    } else if (!row.ButtonLeftAtDesign) {
        calls.push_back(u"SetButtonText \"" + std::u16string(row.Button) + u"\"");
    }
    return calls;
}

std::vector<std::u16string> Show(QuizState state)
{
    RecordingPageView view;
    quiz::ShowPage(state, view);
    return view.Calls;
}

std::string Joined(const std::vector<std::u16string>& lines)
{
    std::string out;
    for (const auto& line : lines) out += winsys::ToUtf8(line) + "\n";
    return out;
}

// Every page from the introduction to the result, compared code unit for
// code unit with the calls the quiz's texts ask for.
TEST(ShowPage, EveryPageMakesTheCallsOfItsTexts)
{
    for (int page = 0; page < static_cast<int>(fixture::PageCount); ++page) {
        const auto calls = Show({.PageIndex = static_cast<std::int16_t>(page), .Score = 0});
        const auto expected = ExpectedCalls(page);
        EXPECT_EQ(calls, expected) << "page " << page << ":\n"
                                   << Joined(calls) << "expected:\n"
                                   << Joined(expected);
    }
}

TEST(ShowPage, ResultPageShowsScoreAndHidesEverythingElse)
{
    EXPECT_EQ(Show({.PageIndex = fixture::ResultPage, .Score = 70}),
              (std::vector<std::u16string>{u"SetLabelText \"" + fixture::ResultText(70) + u"\"",
                                           u"HideOption A", u"HideOption B", u"HideOption C",
                                           u"HideButton"}));
}

TEST(ShowPage, IndexOutsideThePagesLeavesTheDesignState)
{
    for (std::int16_t page : {std::int16_t{-32768}, std::int16_t{-1},
                              std::int16_t{fixture::PageCount}, std::int16_t{32767}}) {
        EXPECT_TRUE(Show({.PageIndex = page, .Score = 50}).empty()) << "page " << page;
    }
}

TEST(ShowPage, NeverChangesTheState)
{
    for (std::int16_t page = -1; page <= std::int16_t{fixture::PageCount}; ++page) {
        QuizState state{.PageIndex = page, .Score = 40};
        RecordingPageView view;
        quiz::ShowPage(state, view);
        EXPECT_EQ(state.PageIndex, page);
        EXPECT_EQ(state.Score, 40);
    }
}

}  // namespace
