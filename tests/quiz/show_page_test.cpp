#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "quiz/show_page.h"
#include "support/recording_page_view.h"
#include "winsys/utf.h"

namespace {

using quiz::QuizState;
using testing_support::RecordingPageView;

std::vector<std::u16string> ReadGoldenLines(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << "cannot open " << path;
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::vector<std::u16string> lines;
    std::u16string text = winsys::FromUtf8(bytes.str());
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(u'\n', start)) != std::u16string::npos;
         start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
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
// code unit with a transcript written from the quiz's texts.
TEST(ShowPage, WholeWalkMatchesGoldenTranscript)
{
    std::vector<std::u16string> walk;
    for (std::int16_t page = 0; page <= 12; ++page) {
        walk.push_back(u"# page " + winsys::FromUtf8(std::to_string(page)));
        for (auto& call : Show({.PageIndex = page, .Score = 0})) walk.push_back(call);
    }
    const auto golden = ReadGoldenLines(QUIZ_WALK_GOLDEN);
    ASSERT_EQ(walk.size(), golden.size()) << Joined(walk);
    for (std::size_t i = 0; i < walk.size(); ++i) {
        EXPECT_EQ(walk[i], golden[i]) << "line " << i + 1 << ": " << winsys::ToUtf8(walk[i])
                                      << " != " << winsys::ToUtf8(golden[i]);
    }
}

TEST(ShowPage, ResultPageShowsScoreAndHidesEverythingElse)
{
    EXPECT_EQ(Show({.PageIndex = 12, .Score = 70}),
              (std::vector<std::u16string>{u"SetLabelText \"您的得分是 70分\"", u"HideOption A",
                                           u"HideOption B", u"HideOption C", u"HideButton"}));
}

TEST(ShowPage, IndexOutsideThePagesLeavesTheDesignState)
{
    for (std::int16_t page :
         {std::int16_t{-32768}, std::int16_t{-1}, std::int16_t{13}, std::int16_t{32767}}) {
        EXPECT_TRUE(Show({.PageIndex = page, .Score = 50}).empty()) << "page " << page;
    }
}

TEST(ShowPage, NeverChangesTheState)
{
    for (std::int16_t page = -1; page <= 13; ++page) {
        QuizState state{.PageIndex = page, .Score = 40};
        RecordingPageView view;
        quiz::ShowPage(state, view);
        EXPECT_EQ(state.PageIndex, page);
        EXPECT_EQ(state.Score, 40);
    }
}

}  // namespace
