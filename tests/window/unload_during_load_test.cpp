// A form that unloads itself while it loads, on the in-memory window system.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/memory_window_system.h"
#include "support/self_unloading_form.h"
#include "window/form1_design.h"

namespace {

using testing_support::MemoryWindowSystem;
using testing_support::OpeningForm;
using testing_support::SelfUnloadingForm;

// Matches only the start of a line, so "Display" finds the display of any window and "Display #2"
// that of a numbered one, though it would match "Display #20" too.
bool Logged(const MemoryWindowSystem& ws, const std::string& prefix)
{
    return std::ranges::any_of(ws.Log, [&](const std::string& line) {
        return line.starts_with(prefix);
    });
}

TEST(UnloadDuringLoad, StartUpFormLeavesNoWindowAndTheRunEndsWithZero)
{
    MemoryWindowSystem ws;
    SelfUnloadingForm form(ws);
    EXPECT_EQ(ws.Run(form), 0);
    EXPECT_EQ(form.Loads, 1);
    EXPECT_TRUE(ws.Ended());
    EXPECT_EQ(ws.Current(), nullptr);
    EXPECT_TRUE(Logged(ws, "Unload #1"));
    EXPECT_FALSE(Logged(ws, "Display")) << "a window unloaded by its load was displayed";
    EXPECT_TRUE(ws.Reports.empty());
}

TEST(UnloadDuringLoad, ALaterFormShowsNothingAndTheRunGoesOn)
{
    MemoryWindowSystem ws;
    SelfUnloadingForm second(ws);
    OpeningForm first(ws, second);
    int turns = 0;
    // The counter tells the user's turns apart. A click's effect is checked in the turn after it:
    // case 1 judges the click of case 0, and case 2 that of case 1.
    ws.UserTurn = [&](MemoryWindowSystem& w) {
        switch (turns++) {
        case 0:
            w.Click(window::Command1);
            return true;
        case 1:
            // The opener is still the one window, and still answers.
            EXPECT_EQ(second.Loads, 1);
            EXPECT_NE(w.Current(), nullptr);
            EXPECT_EQ(w.Current()->Owner, &first);
            w.Click(window::Command1);
            return true;
        case 2:
            // The same form object loads again, so unloading during its first load did not use it
            // up.
            EXPECT_EQ(second.Loads, 2);
            w.Close();
            return true;
        default:
            return false;
        }
    };
    EXPECT_EQ(ws.Run(first), 0);
    // Whole lines are counted here, so the opener must be displayed once and not again after
    // second vanishes. The two loads of second would account for windows 2 and 3.
    EXPECT_EQ(std::ranges::count(ws.Log, std::string("Display #1")), 1);
    EXPECT_FALSE(Logged(ws, "Display #2"));
    EXPECT_FALSE(Logged(ws, "Display #3"));
    EXPECT_EQ(ws.Log.back(), "Close #1");
    EXPECT_TRUE(ws.Reports.empty());
}

}  // namespace
