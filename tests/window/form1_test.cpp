/*
 * Checks the designed window against fixture data, then plays scripted users against Form1 on an
 * in-memory window system. Each test builds a MemoryWindowSystem, sets its UserTurn and, where
 * wanted, a failure with FailOn, and only then calls Run, which calls UserTurn back for the user's
 * actions. Walk answers a whole quiz and closes it, while Script plays a fixed list of steps and
 * then leaves the run waiting. What happened is read afterwards from Run's status, the operation
 * log, the reports, the current window and the form's own state.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "quiz_fixture.h"
#include "support/memory_window_system.h"
#include "window/form1.h"
#include "window/form1_design.h"
#include "winsys/utf.h"

namespace {

using testing_support::MemoryWindowSystem;
using window::Command1;
using window::Form1;
using window::Label1;
using window::Option1;

// The design is compared field by field with the fixture's separate copy, so a deliberate change
// to the layout or the captions has to be made in both places.
TEST(Form1Design, MatchesTheDesignedWindow)
{
    const auto& design = window::Form1Design();
    EXPECT_EQ(winsys::ToUtf8(design.Title), fixture::Title);
    EXPECT_EQ(
        std::tie(design.ClientLeft, design.ClientTop, design.ClientWidth, design.ClientHeight),
        std::tie(fixture::Client.Left, fixture::Client.Top, fixture::Client.Width,
                 fixture::Client.Height));
    // The tab order is the design order; kinds by the controls' names.
    ASSERT_EQ(design.Controls.size(), fixture::Controls.size());
    // One index serves as control id, fixture position and tab position, so moving a control in
    // the design shows up here as several mismatches. The size assertion above ends the test first
    // if the lists differ in length, which keeps both lookups in range.
    for (std::size_t i = 0; i < fixture::Controls.size(); ++i) {
        const auto& got = design.Controls[i];
        const fixture::Control& want = fixture::Controls[i];
        EXPECT_EQ(got.Name, want.Name);
        EXPECT_EQ(got.Caption, want.Caption) << want.Name;
        EXPECT_EQ(std::tie(got.Left, got.Top, got.Width, got.Height),
                  std::tie(want.Twips.Left, want.Twips.Top, want.Twips.Width, want.Twips.Height))
            << want.Name;
        EXPECT_EQ(got.TabIndex, static_cast<int>(i)) << want.Name;
    }
    EXPECT_EQ(design.Controls[Label1].Kind, winsys::ControlKind::Label);
    EXPECT_EQ(design.Controls[Option1].Kind, winsys::ControlKind::OptionButton);
    EXPECT_EQ(design.Controls[window::Option2].Kind, winsys::ControlKind::OptionButton);
    EXPECT_EQ(design.Controls[window::Option3].Kind, winsys::ControlKind::OptionButton);
    EXPECT_EQ(design.Controls[Command1].Kind, winsys::ControlKind::CommandButton);
}

// Plays a whole run: on each question page clicks the answer given for it
// ('A' to 'C', '-' for none), presses the button until the result page, then
// closes.
struct Walk {
    // One letter for each question in order. A string shorter than the quiz leaves the remaining
    // questions unanswered.
    std::string answers;
    std::u16string resultLabel;
    std::vector<std::u16string> labels;  // every page's label as displayed

    // Called once per page, because each call but the last ends by pressing the button, which
    // brings the next page. The number of labels gathered therefore tells which page is showing,
    // and a Walk has to start at page 0 with no labels.
    bool operator()(MemoryWindowSystem& ws)
    {
        const auto* window = ws.Current();
        labels.push_back(window->Controls[Label1].Caption);
        const auto& command = window->Controls[Command1];
        // A hidden button marks the result page. Closing there ends the run, and without it there
        // would be nothing left to press.
        if (!command.Visible) {
            resultLabel = window->Controls[Label1].Caption;
            ws.Close();
            return true;
        }
        // The label of this page is already counted, so its index is the size less one. If
        // questions start at page 2, the third page gives 3 - 1 - 2 = 0, the first answer, and the
        // pages before it give negative numbers that the next test turns away.
        const int question = static_cast<int>(labels.size()) - 1 - fixture::FirstQuestionPage();
        if (question >= 0 && question < static_cast<int>(answers.size()) &&
            answers[static_cast<std::size_t>(question)] != '-') {
            // Relies on the three option ids being consecutive: 'C' - 'A' is 2, which lands on
            // Option3.
            ws.Click(static_cast<winsys::ControlId>(
                Option1 + (answers[static_cast<std::size_t>(question)] - 'A')));
        }
        ws.Click(Command1);
        return true;
    }
};

// The key with the questions at `wrong` answered by the next option round.
std::string KeyWithWrong(std::initializer_list<std::size_t> wrong)
{
    std::string answers = fixture::Key();
    for (const std::size_t i : wrong) {
        // The remainder wraps the last option back to the first: 'A' becomes 'B', and 'C' becomes
        // 'A' + 3 % 3, which is 'A'. Positions count from 0, and one beyond the key is ignored.
        if (i < answers.size()) answers[i] = static_cast<char>('A' + (answers[i] - 'A' + 1) % 3);
    }
    return answers;
}

// Choices is a function rather than a string, so the fixture's key is asked for when a test runs
// and not while the parameter list is being set up. Only lambdas without captures convert to it.
struct WalkCase {
    const char* Name;
    std::string (*Choices)();
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.Name; }

class Form1Walk : public testing::TestWithParam<WalkCase> {};

// The expected score is computed from the answers alone, then compared with what the form
// displays. One window for each page is also required, so a page that reused its predecessor's
// window would fail.
TEST_P(Form1Walk, FromStartUpToTheResult)
{
    MemoryWindowSystem ws;
    Walk walk{GetParam().Choices(), {}, {}};
    const int score = fixture::ScoreOf(walk.answers);
    // Passed by reference so that the labels and the result collect in this walk. A copy would
    // fill its own members and leave these empty.
    ws.UserTurn = std::ref(walk);
    Form1 form(ws);
    EXPECT_EQ(ws.Run(form), 0);
    EXPECT_EQ(walk.resultLabel, fixture::ResultText(score));
    EXPECT_EQ(ws.WindowsCreated, static_cast<int>(fixture::PageCount));
    // Has to hold before the loop, which indexes labels by page.
    ASSERT_EQ(walk.labels.size(), fixture::PageCount);
    for (std::size_t page = 0; page < fixture::PageCount; ++page) {
        EXPECT_EQ(walk.labels[page], fixture::LabelOf(static_cast<int>(page), score))
            << "page " << page;
    }
    EXPECT_TRUE(ws.Reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Patterns, Form1Walk,
                         testing::Values(WalkCase{"AllByTheKey", [] { return fixture::Key(); }},
                                         WalkCase{"NoneSelected", [] { return std::string(); }},
                                         WalkCase{"FirstHalf",
                                                  [] {
                                                      std::string answers = fixture::Key();
                                                      // Keeps the first half and pads with '-' to the old
                                                      // length: ten answers keep five and gain five
                                                      // dashes, while five keep two and gain three.
                                                      return answers.replace(
                                                          answers.size() / 2, std::string::npos,
                                                          answers.size() - answers.size() / 2, '-');
                                                  }},
                                         WalkCase{"AllWrong",
                                                  [] {
                                                      std::string answers = fixture::Key();
                                                      // Moves each answer two options on, so A, B and C
                                                      // become C, A and B. KeyWithWrong moves by one, so
                                                      // together the two cases try both wrong options.
                                                      for (char& a : answers)
                                                          a = static_cast<char>('A' +
                                                                                (a - 'A' + 2) % 3);
                                                      return answers;
                                                  }},
                                         WalkCase{"TwoWrong",
                                                  [] {
                                                      // Positions from 0, so the fourth and the seventh
                                                      // question are missed.
                                                      return KeyWithWrong({3, 6});
                                                  }}),
                         [](const auto& info) { return info.param.Name; });

// What the user sees after each step of a scripted run.
struct Script {
    std::vector<std::function<void(MemoryWindowSystem&)>> steps;
    std::size_t next = 0;
    bool operator()(MemoryWindowSystem& ws)
    {
        // Returning false says that the user does nothing more. Run then comes back with
        // StillWaiting, which lets a test inspect a window that is still open.
        if (next == steps.size()) return false;
        steps[next++](ws);
        return true;
    }
};

// The whole log is compared, so the order counts as well: the old window is unloaded before the
// new one loads, and captions and visibility are set before the window is displayed.
TEST(Form1PageCycle, EveryPressDiscardsTheWindowAndLoadsANewOne)
{
    MemoryWindowSystem ws;
    ws.UserTurn = Script{{[](auto& w) { w.Click(Command1); }}};
    Form1 form(ws);
    EXPECT_EQ(ws.Run(form), MemoryWindowSystem::StillWaiting);
    // Builds a log entry in the log's own form, with the caption in UTF-8 between double quotes.
    const auto caption = [](const char* control, std::u16string_view text) {
        return std::string("SetCaption ") + control + " \"" + winsys::ToUtf8(text) + "\"";
    };
    const std::vector<std::string> expected{
        "Load #1",
        caption("Label1", fixture::Pages[0].Label),
        "SetVisible Option1 false",
        "SetVisible Option2 false",
        "SetVisible Option3 false",
        caption("Command1", fixture::Pages[0].Button),
        "Display #1",
        "Unload #1",
        "Load #2",
        caption("Label1", fixture::Pages[1].Label),
        "SetVisible Option1 false",
        "SetVisible Option2 false",
        "SetVisible Option3 false",
        caption("Command1", fixture::Pages[1].Button),
        "Display #2",
    };
    EXPECT_EQ(ws.Log, expected);
    EXPECT_EQ(form.State().PageIndex, 1);
}

// The selection lives in the window's controls, so it has to be read before the unload. Two
// presses lead to the first question, which is window 3, and the third press is the one examined.
TEST(Form1PageCycle, QuestionPressReadsTheOldWindowBeforeDiscardingIt)
{
    MemoryWindowSystem ws;
    ws.UserTurn = Script{{[](auto& w) { w.Click(Command1); }, [](auto& w) { w.Click(Command1); },
                          [](auto& w) { w.Click(window::Option1); },
                          [](auto& w) {
                              // Cleared inside the step, just before the press, so that entry 0 is
                              // the first thing this press does.
                              w.Log.clear();
                              w.Click(Command1);
                          }}};
    Form1 form(ws);
    ws.Run(form);
    ASSERT_GE(ws.Log.size(), 3u);
    EXPECT_EQ(ws.Log[0], "OptionValue Option1");
    EXPECT_EQ(ws.Log[1], "Unload #3");
    EXPECT_EQ(ws.Log[2], "Load #4");
    EXPECT_EQ(form.State().Score, fixture::ScoreOf("A"));
    EXPECT_EQ(form.State().PageIndex, 3);
}

// Option2 is chosen on window 3, and the press brings window 4, the next question. Its options
// must be visible and unselected.
TEST(Form1PageCycle, SelectionNeverCarriesOver)
{
    MemoryWindowSystem ws;
    ws.UserTurn =
        Script{{[](auto& w) { w.Click(Command1); }, [](auto& w) { w.Click(Command1); },
                [](auto& w) { w.Click(window::Option2); }, [](auto& w) { w.Click(Command1); }}};
    Form1 form(ws);
    ws.Run(form);
    const auto* window = ws.Current();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Serial, 4);
    // The qualified names still reach the namespace although a local variable is also called
    // window, since lookup before :: ignores variables.
    for (auto option : {window::Option1, window::Option2, window::Option3}) {
        EXPECT_EQ(window->Controls[option].Value, winsys::OptionNotSelected);
        EXPECT_TRUE(window->Controls[option].Visible);
    }
    EXPECT_EQ(window->Controls[Command1].Caption, u"下一题");  // the design caption
}

TEST(Form1PageCycle, ResultPageShowsOnlyTheLabel)
{
    MemoryWindowSystem ws;
    // Starts one page before the result, which avoids playing the quiz. No option is chosen, so
    // the press must leave the score at 90.
    Form1 form(ws, {.PageIndex = fixture::ResultPage - 1, .Score = 90});
    ws.UserTurn = Script{{[](auto& w) { w.Click(Command1); }}};
    ws.Run(form);
    const auto* window = ws.Current();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Controls[Label1].Caption, fixture::ResultText(90));
    EXPECT_TRUE(window->Controls[Label1].Visible);
    // Runs over consecutive ids from the first option to the button, so it covers all four
    // controls that must be hidden.
    for (winsys::ControlId c = Option1; c <= Command1; ++c) {
        EXPECT_FALSE(window->Controls[c].Visible) << c;
    }
}

TEST(Form1Close, OnAnyPageEndsTheRunWithStatusZero)
{
    // The bound is inclusive, so the result page is closed too. With no presses the log ends in
    // "Close #1", as window numbers start at 1 and pages at 0.
    for (int pressesBeforeClose = 0; pressesBeforeClose <= fixture::ResultPage;
         ++pressesBeforeClose) {
        MemoryWindowSystem ws;
        Script script;
        for (int i = 0; i < pressesBeforeClose; ++i) {
            script.steps.push_back([](auto& w) { w.Click(Command1); });
        }
        script.steps.push_back([](auto& w) { w.Close(); });
        ws.UserTurn = script;
        Form1 form(ws);
        EXPECT_EQ(ws.Run(form), 0) << "closed on page " << pressesBeforeClose;
        EXPECT_EQ(form.State().PageIndex, pressesBeforeClose);
        EXPECT_TRUE(ws.Ended());
        EXPECT_EQ(ws.Log.back(), "Close #" + std::to_string(pressesBeforeClose + 1));
    }
}

// Tries the mouse and then the Space key. The run must go on waiting with its single window and
// its page unchanged.
TEST(Form1Close, ResultPageButtonIsGoneSoPressingDoesNothing)
{
    MemoryWindowSystem ws;
    Form1 form(ws, {.PageIndex = fixture::ResultPage, .Score = 30});
    ws.UserTurn = Script{{[](auto& w) { w.Click(Command1); }, [](auto& w) { w.PressSpace(); }}};
    EXPECT_EQ(ws.Run(form), MemoryWindowSystem::StillWaiting);
    EXPECT_EQ(ws.WindowsCreated, 1);
    EXPECT_EQ(form.State().PageIndex, fixture::ResultPage);
}

struct FailureCase {
    const char* Name;
    // The beginning of a log entry, such as "Load" for "Load #2". Occurrence counts the matching
    // entries from 1.
    std::string Operation;
    int Occurrence;
    int Presses;  // before the failure can happen
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.Name; }

class Form1Failure : public testing::TestWithParam<FailureCase> {};

TEST_P(Form1Failure, IsReportedOnceAndEndsTheRunWithNothingAfter)
{
    MemoryWindowSystem ws;
    ws.FailOn(GetParam().Operation, GetParam().Occurrence);
    Script script;
    // Three presses more than the failure needs. If the run went on after the error, their
    // operations would follow the report and the check of the last entry would fail.
    for (int i = 0; i < GetParam().Presses + 3; ++i) {
        script.steps.push_back([](auto& w) { w.Click(Command1); });
    }
    ws.UserTurn = script;
    Form1 form(ws);
    EXPECT_EQ(ws.Run(form), winsys::RunTimeErrorExitStatus);
    ASSERT_EQ(ws.Reports.size(), 1u);
    EXPECT_NE(ws.Reports[0].find(u"窗口操作失败"), std::u16string::npos);
    // Guards the subtraction below, which would wrap round on a log of fewer than two entries.
    ASSERT_GE(ws.Log.size(), 2u);
    EXPECT_TRUE(ws.Log[ws.Log.size() - 2].starts_with("FAILED " + GetParam().Operation));
    EXPECT_EQ(ws.Log.back(), "Report");
}

// Presses and Occurrence have to agree. Option3 first gets a caption on the page reached by two
// presses, so its second caption, the one made to fail in OptionText, comes with the third press.
INSTANTIATE_TEST_SUITE_P(Operations, Form1Failure,
                         testing::Values(FailureCase{"FirstLoad", "Load", 1, 0},
                                         FailureCase{"LabelAtStartUp", "SetCaption Label1", 1, 0},
                                         FailureCase{"HideOption2", "SetVisible Option2", 1, 0},
                                         FailureCase{"FirstDisplay", "Display", 1, 0},
                                         FailureCase{"UnloadOnTurn", "Unload", 1, 1},
                                         FailureCase{"SecondLoad", "Load", 2, 1},
                                         FailureCase{"OptionRead", "OptionValue Option1", 1, 3},
                                         FailureCase{"OptionText", "SetCaption Option3", 2, 3},
                                         FailureCase{"HideButton", "SetVisible Command1", 1,
                                                     fixture::ResultPage}),
                         [](const auto& info) { return info.param.Name; });

// 32767 is the largest signed 16-bit value, so the press cannot count one page further. The log,
// cleared just before it, must hold the report alone: the error comes before any unload or load,
// and the page index keeps its value.
TEST(Form1Failure, OverflowIsReportedAndTheWindowIsNotReloaded)
{
    MemoryWindowSystem ws;
    Form1 form(ws, {.PageIndex = 32767, .Score = 0});
    ws.UserTurn = Script{{[](auto& w) {
                              w.Log.clear();
                              w.Click(Command1);
                          },
                          [](auto& w) { w.Click(Command1); }}};
    EXPECT_EQ(ws.Run(form), winsys::RunTimeErrorExitStatus);
    ASSERT_EQ(ws.Reports.size(), 1u);
    EXPECT_NE(ws.Reports[0].find(u"溢出"), std::u16string::npos);
    EXPECT_EQ(ws.Log, (std::vector<std::string>{"Report"}));
    EXPECT_EQ(form.State().PageIndex, 32767);
    EXPECT_EQ(ws.WindowsCreated, 1);
}

}  // namespace
