/*
 * Checks quiz::Advance by single presses from a chosen state, by whole runs from page 0 to the
 * result page, and by presses whose 16-bit addition would overflow. A test puts the user's choice
 * in the recording view's Selected, calls Advance, which changes the state in place, and then
 * compares Score, PageIndex and the view's recorded calls. The answers are derived from the
 * fixture's key, so the cases follow the key when it changes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "quiz/advance.h"
#include "quiz/overflow_error.h"
#include "quiz_fixture.h"
#include "support/recording_page_view.h"

namespace {

using quiz::OptionChoice;
using quiz::QuizState;
using testing_support::RecordingPageView;
constexpr auto A = OptionChoice::A;
constexpr auto B = OptionChoice::B;
constexpr auto C = OptionChoice::C;

// One press of the button on one page.
struct StepCase {
    // Becomes part of the test's name, so it must be unique in the suite and made of letters and
    // digits.
    const char* Name;
    // Filled by position in the cases below: the page index first, then the score.
    QuizState Before;
    std::set<OptionChoice> Selected;
    std::int16_t ScoreAfter;
    // Compared whole and in order; an empty list means that Advance must not call the view at all.
    std::vector<std::u16string> Reads;  // the view calls Advance makes
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.Name; }

// Question `number` (1 on) as the tests' fixture has it: its page, its key
// (`offset` 0), or the option `offset` (1 or 2) places after the key, round;
// and the read Advance makes there.
std::int16_t QuestionPage(int number)
{
    // Questions count from 1 and pages from 0: if the first question were on page 2, question 4
    // would be on page 5.
    return static_cast<std::int16_t>(fixture::FirstQuestionPage() + number - 1);
}
OptionChoice KeyOf(int number, int offset = 0)
{
    const char key = fixture::Pages[static_cast<std::size_t>(QuestionPage(number))].Key;
    // Wraps round the three options: key 'C' with offset 1 gives (2 + 1) % 3 = 0, which is A. The
    // cast relies on A, B and C having the values 0, 1 and 2.
    return static_cast<OptionChoice>((key - 'A' + offset) % 3);
}
std::vector<std::u16string> ReadOfKey(int number)
{
    const auto letter = static_cast<char16_t>(u'A' + quiz::IndexOf(KeyOf(number)));
    return {u"IsOptionSelected " + std::u16string(1, letter)};
}
// Questions are numbered from 1, so their count is also the number of the last one.
const int Last = fixture::QuestionCount();
constexpr std::int16_t P = fixture::PointsPerQuestion;

class AdvanceStep : public testing::TestWithParam<StepCase> {};

TEST_P(AdvanceStep, ScoresOnlyByTheKeyAndStepsThePage)
{
    const StepCase& c = GetParam();
    // A copy, because the parameter is const and its page index is needed again below.
    QuizState state = c.Before;
    RecordingPageView view;
    view.Selected = c.Selected;
    quiz::Advance(state, view);
    EXPECT_EQ(state.Score, c.ScoreAfter);
    // Holds for every case, also for pages outside the quiz. The sum is an int, so it can't wrap.
    EXPECT_EQ(state.PageIndex, c.Before.PageIndex + 1);
    EXPECT_EQ(view.Calls, c.Reads);
}

// The introduction, the result and the out-of-range pages have all three options selected and no
// expected reads, so a stray read or award would show. Question 4 tries the key and both other
// options from 30 points: only the key may add P. The last case starts P below 32767, so its sum
// lands exactly on the largest 16-bit value and must still be accepted.
INSTANTIATE_TEST_SUITE_P(
    Pages, AdvanceStep,
    testing::Values(
        StepCase{"IntroductionKeepsScore", {0, 30}, {A, B, C}, 30, {}},
        StepCase{"WelcomeResetsScore", {1, 70}, {A}, 0, {}},
        StepCase{"WelcomeResetsNegativeScore", {1, -20}, {}, 0, {}},
        StepCase{"Question1KeyEarns", {QuestionPage(1), 0}, {KeyOf(1)}, P, ReadOfKey(1)},
        StepCase{
            "Question1WrongEarnsNothing", {QuestionPage(1), 0}, {KeyOf(1, 1)}, 0, ReadOfKey(1)},
        StepCase{"Question1NoneEarnsNothing", {QuestionPage(1), 20}, {}, 20, ReadOfKey(1)},
        StepCase{"Question4KeyEarns", {QuestionPage(4), 30}, {KeyOf(4)}, 30 + P, ReadOfKey(4)},
        StepCase{"Question4NextOptionEarnsNothing",
                 {QuestionPage(4), 30},
                 {KeyOf(4, 1)},
                 30,
                 ReadOfKey(4)},
        StepCase{"Question4OptionAfterThatEarnsNothing",
                 {QuestionPage(4), 30},
                 {KeyOf(4, 2)},
                 30,
                 ReadOfKey(4)},
        StepCase{"LastQuestionKeyEarns",
                 {QuestionPage(Last), static_cast<std::int16_t>(fixture::MaxScore - P)},
                 {KeyOf(Last)},
                 fixture::MaxScore,
                 ReadOfKey(Last)},
        StepCase{"ResultKeepsScore", {fixture::ResultPage, 80}, {A, B, C}, 80, {}},
        StepCase{"PastTheLastPageKeepsScore", {fixture::ResultPage + 1, 80}, {A, B, C}, 80, {}},
        StepCase{"NegativePageKeepsScore", {-5, 10}, {A, B, C}, 10, {}},
        StepCase{"ScoreMayReachTheLimit",
                 {QuestionPage(1), static_cast<std::int16_t>(32767 - P)},
                 {KeyOf(1)},
                 32767,
                 ReadOfKey(1)}),
    [](const auto& info) { return info.param.Name; });

// A whole run from the introduction: one final answer per question ('A',
// 'B', 'C', or '-' for none), made from the key by a rule.
struct WalkCase {
    const char* Name;
    // A plain function pointer, called when the test runs; the lambdas below convert to it because
    // they capture nothing.
    std::string (*Answers)();
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.Name; }

class AdvanceWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(AdvanceWalk, EndsOnTheResultPageWithTheScore)
{
    const std::string answers = GetParam().Answers();
    // Must stop the test on a mismatch, since the loop indexes answers by question number.
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(fixture::QuestionCount()));
    QuizState state{};
    RecordingPageView view;
    // Ends only because each press raises PageIndex; an exception from Advance would leave the
    // loop too.
    while (state.PageIndex < fixture::ResultPage) {
        // The view outlives the page, so without this the previous answer would still be selected
        // on the next one.
        view.Selected.clear();
        const int question = state.PageIndex - fixture::FirstQuestionPage();
        // The index is negative on the pages before the first question, so the sign is tested
        // before the string is read.
        if (question >= 0 && answers[static_cast<std::size_t>(question)] != '-') {
            view.Selected.insert(
                static_cast<OptionChoice>(answers[static_cast<std::size_t>(question)] - 'A'));
        }
        quiz::Advance(state, view);
    }
    EXPECT_EQ(state.PageIndex, fixture::ResultPage);
    EXPECT_EQ(state.Score, fixture::ScoreOf(answers)) << answers;
    // Each question page reads the key's option, and no other.
    std::vector<std::u16string> keyReads;
    // The view collects calls over the whole run, so this is one read per question in page order,
    // the same whatever the answers were.
    for (const char key : fixture::Key()) {
        keyReads.push_back(u"IsOptionSelected " + std::u16string(1, static_cast<char16_t>(key)));
    }
    EXPECT_EQ(view.Calls, keyReads);
}

std::string ByTheKey() { return fixture::Key(); }
std::string NoneChosen() { return std::string(fixture::Key().size(), '-'); }
// The key on the first half of the questions, then `rest` on each.
std::string KeyOnFirstHalfThen(char rest)
{
    std::string answers = fixture::Key();
    // Integer division rounds the kept part down: of five answers, two stay as the key and three
    // become `rest`.
    for (std::size_t i = answers.size() / 2; i < answers.size(); ++i) answers[i] = rest;
    return answers;
}
std::string AllOf(char option) { return std::string(fixture::Key().size(), option); }

INSTANTIATE_TEST_SUITE_P(
    Runs, AdvanceWalk,
    testing::Values(WalkCase{"AllByTheKey", ByTheKey}, WalkCase{"NoneSelected", NoneChosen},
                    WalkCase{"KeyOnFirstHalfOnly", [] { return KeyOnFirstHalfThen('-'); }},
                    WalkCase{"KeyOnFirstHalfThenA", [] { return KeyOnFirstHalfThen('A'); }},
                    WalkCase{"AllA", [] { return AllOf('A'); }},
                    WalkCase{"AllB", [] { return AllOf('B'); }},
                    WalkCase{"AllC", [] { return AllOf('C'); }}),
    [](const auto& info) { return info.param.Name; });

// The checked additions: the field keeps its value and nothing after the
// failed addition runs.
TEST(AdvanceOverflow, ScoreOverflowKeepsBothCounters)
{
    // Only 7 below the 16-bit limit, so the case needs a question worth at least 8 points.
    QuizState state{.PageIndex = QuestionPage(1), .Score = 32760};
    RecordingPageView view;
    view.Selected = {KeyOf(1)};
    EXPECT_THROW(quiz::Advance(state, view), quiz::OverflowError);
    EXPECT_EQ(state.Score, 32760);
    // Also fixes the order inside Advance: had the page been stepped before the score was added,
    // it would differ here.
    EXPECT_EQ(state.PageIndex, QuestionPage(1));
}

TEST(AdvanceOverflow, PageIndexOverflowKeepsPageIndex)
{
    QuizState state{.PageIndex = 32767, .Score = 40};
    RecordingPageView view;
    EXPECT_THROW(quiz::Advance(state, view), quiz::OverflowError);
    EXPECT_EQ(state.PageIndex, 32767);
    EXPECT_EQ(state.Score, 40);
    // No question has this index, so the view isn't asked before the page addition fails.
    EXPECT_TRUE(view.Calls.empty());
}

TEST(AdvanceOverflow, ErrorSaysWhatOverflowed)
{
    QuizState state{.PageIndex = 32767, .Score = 0};
    RecordingPageView view;
    try {
        quiz::Advance(state, view);
        FAIL() << "no overflow raised";
    } catch (const std::overflow_error& error) {
        EXPECT_NE(std::string(error.what()).find("PageIndex"), std::string::npos) << error.what();
    }
}

}  // namespace
