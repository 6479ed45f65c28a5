// Every window-system operation of a whole run, made to fail in turn: each
// failure must be reported exactly once and end the run, and nothing may
// happen after the failing operation.
#include <gtest/gtest.h>

#include <string>

#include "quiz_fixture.h"
#include "support/memory_window_system.h"
#include "window/form1.h"
#include "window/form1_design.h"

namespace {

using testing_support::MemoryWindowSystem;

// Answers every question by the key, then closes the result page.
bool KeyAnswers(MemoryWindowSystem& ws)
{
    static const std::string key = fixture::Key();
    const auto* window = ws.Current();
    if (!window->Controls[window::Command1].Visible) {
        ws.Close();
        return true;
    }
    // Serials count from 1: page 0 is window 1.
    const int question = window->Serial - 1 - fixture::FirstQuestionPage();
    if (question >= 0 && question < static_cast<int>(key.size())) {
        ws.Click(static_cast<winsys::ControlId>(window::Option1 +
                                                (key[static_cast<std::size_t>(question)] - 'A')));
    }
    ws.Click(window::Command1);
    return true;
}

std::vector<std::string> CleanRunLog()
{
    MemoryWindowSystem ws;
    ws.UserTurn = KeyAnswers;
    window::Form1 form(ws);
    EXPECT_EQ(ws.Run(form), 0);
    EXPECT_EQ(form.State().Score, fixture::MaxScore);
    return ws.Log;
}

TEST(FaultInjection, EveryOperationOfARunFailingInTurnEndsItCleanly)
{
    const std::vector<std::string> clean = CleanRunLog();
    int operations = 0;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        if (clean[i].starts_with("Close")) continue;  // the user's act, not an operation
        ++operations;
        int occurrence = 0;
        for (std::size_t j = 0; j <= i; ++j) occurrence += clean[j].starts_with(clean[i]);
        SCOPED_TRACE("failing operation " + std::to_string(i) + ": " + clean[i]);

        MemoryWindowSystem ws;
        ws.FailOn(clean[i], occurrence);
        ws.UserTurn = KeyAnswers;
        window::Form1 form(ws);
        EXPECT_EQ(ws.Run(form), winsys::RunTimeErrorExitStatus);
        EXPECT_EQ(ws.Reports.size(), 1u);
        // Exactly the clean run's operations up to the failing one, then the report.
        ASSERT_EQ(ws.Log.size(), i + 2);
        EXPECT_TRUE(
            std::equal(clean.begin(), clean.begin() + static_cast<long>(i), ws.Log.begin()));
        EXPECT_EQ(ws.Log[i], "FAILED " + clean[i]);
        EXPECT_EQ(ws.Log.back(), "Report");
        EXPECT_TRUE(ws.Ended());
    }
    // A load and a display a page, an unload a turn, an option read a
    // question, and every caption and visibility change of every page.
    EXPECT_GT(operations, 100);
}

}  // namespace
