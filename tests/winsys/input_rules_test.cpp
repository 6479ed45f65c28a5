// The page turn's input rules, as every back end applies them: one table of
// event sequences, each step with the verdict it must get.
#include "winsys/input_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace winsys {
namespace {

// Press and Release are answered with a verdict; Key and Turn only change the state that later
// verdicts depend on.
enum class Step { Press, Release, Key, Turn };

// Expected is read for presses and releases alone, so Key and Turn events can leave everything
// after What at its default.
struct Event {
    Step What;
    std::uint32_t TimeMs = 0;
    double X = 0;
    double Y = 0;
    int Button = 1;
    PointerKind Kind = PointerKind::Mouse;
    InputVerdict Expected = InputVerdict::Deliver;
};

constexpr auto Mouse = PointerKind::Mouse;
constexpr auto Pen = PointerKind::Pen;
constexpr auto Touch = PointerKind::Touch;
constexpr auto Deliver = InputVerdict::Deliver;
constexpr auto Drop = InputVerdict::Drop;

// The default place is the one TurningClick presses, so a later press without coordinates lies at
// distance zero from the first.
Event Press(std::uint32_t t, InputVerdict expected, double x = 100, double y = 100, int button = 1,
            PointerKind kind = Mouse)
{
    return {Step::Press, t, x, y, button, kind, expected};
}
// The position is fixed because OnRelease compares only button and kind.
Event Release(std::uint32_t t, InputVerdict expected, int button = 1, PointerKind kind = Mouse)
{
    return {Step::Release, t, 100, 100, button, kind, expected};
}
// A turn needs no time of its own: OnTurn starts the chain at the time stamp of the last press.
Event Turn() { return {Step::Turn}; }
Event Key() { return {Step::Key}; }

// A click that turns the page: press, release, the turn.
std::vector<Event> TurningClick(std::uint32_t t, PointerKind kind = Mouse, int button = 1)
{
    // The release must come before the turn, or OnTurn starts no chain. The interval runs from the
    // press at t, not from the release at t + 5.
    return {Press(t, Deliver, 100, 100, button, kind), Release(t + 5, Deliver, button, kind),
            Turn()};
}

// Takes the first sequence by value and appends to that copy, so calls can be nested to build
// longer sequences.
std::vector<Event> Then(std::vector<Event> first, const std::vector<Event>& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// Name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct Case {
    std::string Name;
    std::vector<Event> Events;
};

// Limits as a test sets them: 500 ms, 2 px for a mouse, 16 for a finger.
const MultiClickLimits Limits{500, 2, 16};

// With a turning press at 1000, a press at 1500 is 500 ms later and dropped, while 1501 is
// delivered. A delivered press ends the chain, so a following press is delivered even at the old
// place and within the interval. Distance is per axis from the first press: (102, 98) is 2 px off
// and dropped, but (104, 100) is 4 px off, though only 2 from the press before. Across the wrap,
// 0x10 minus 0xFFFFFFF0 is 32 ms; 990 minus 1000 becomes a huge gap.
const std::vector<Case> Cases = {
    {"double_click_tail_is_dropped_with_its_release",
     Then(TurningClick(1000), {Press(1100, Drop), Release(1105, Drop)})},
    {"triple_click_tail_is_dropped",
     Then(TurningClick(1000),
          {Press(1100, Drop), Release(1105, Drop), Press(1200, Drop), Release(1205, Drop)})},
    // Each press within the interval of the one before, as a platform counts
    // an n-fold click: the fourth comes 750 ms after the first.
    {"fourfold_click_250_ms_apart_is_one_chain",
     Then(TurningClick(1000), {Press(1250, Drop), Release(1255, Drop), Press(1500, Drop),
                               Release(1505, Drop), Press(1750, Drop), Release(1755, Drop)})},
    {"a_press_at_the_interval_is_still_the_tail",
     Then(TurningClick(1000), {Press(1500, Drop), Release(1505, Drop)})},
    {"a_press_after_the_interval_is_the_pages",
     Then(TurningClick(1000), {Press(1501, Deliver), Release(1506, Deliver)})},
    {"after_a_gap_the_chain_is_over",
     Then(TurningClick(1000), {Press(1100, Drop), Release(1105, Drop), Press(1700, Deliver),
                               Release(1705, Deliver), Press(1800, Deliver)})},
    {"another_button_is_the_pages",
     Then(TurningClick(1000), {Press(1100, Deliver, 100, 100, 3), Release(1105, Deliver, 3)})},
    {"a_press_elsewhere_is_the_pages",
     Then(TurningClick(1000), {Press(1100, Deliver, 103, 100), Press(1150, Deliver, 100, 100)})},
    {"the_distance_is_from_the_first_press",
     Then(TurningClick(1000),
          {Press(1100, Drop, 102, 98), Release(1105, Drop), Press(1200, Deliver, 104, 100)})},
    {"a_turn_by_key_has_no_tail",
     {Press(1000, Deliver), Release(1005, Deliver), Key(), Turn(), Press(1100, Deliver)}},
    {"a_turn_during_a_held_press_has_no_tail",
     {Press(1000, Deliver), Turn(), Press(1100, Deliver)}},
    {"a_turn_with_no_input_has_no_tail", {Turn(), Press(100, Deliver)}},
    {"a_key_after_the_turn_does_not_end_the_tail",
     Then(TurningClick(1000), {Key(), Press(1100, Drop), Release(1105, Drop)})},
    {"a_double_tap_is_one_turn",
     Then(TurningClick(1000, Touch, 0),
          {Press(1150, Drop, 112, 90, 0, Touch), Release(1160, Drop, 0, Touch)})},
    {"a_mouse_may_not_move_as_far_as_a_finger",
     Then(TurningClick(1000), {Press(1150, Deliver, 112, 90)})},
    {"a_pen_after_a_mouse_click_is_the_pages",
     Then(TurningClick(1000), {Press(1100, Deliver, 100, 100, 1, Pen)})},
    {"a_pen_double_tap_is_one_turn",
     Then(TurningClick(1000, Pen),
          {Press(1100, Drop, 101, 101, 1, Pen), Release(1105, Drop, 1, Pen)})},
    {"time_stamps_that_wrap_still_count",
     Then(TurningClick(0xFFFFFFF0u), {Press(0x10, Drop), Release(0x15, Drop)})},
    {"an_earlier_time_stamp_is_no_tail", Then(TurningClick(1000), {Press(990, Deliver)})},
    {"the_next_turn_starts_a_chain_of_its_own",
     Then(
         Then(TurningClick(1000), {Press(1100, Drop), Release(1105, Drop)}),
         Then(TurningClick(2000), {Press(2100, Drop), Release(2105, Drop), Press(2700, Deliver)}))},
    {"a_dropped_press_is_not_the_next_turns",
     Then(TurningClick(1000),
          {Press(1100, Drop), Release(1105, Drop), Turn(), Press(1200, Deliver)})},
};

class TurnInputRulesTest : public ::testing::TestWithParam<Case> {};

// One rules object lives through the whole sequence, since each verdict depends on the steps
// before it, and each case starts with a fresh one. EXPECT lets the later steps run after a
// mismatch, but these may then fail only because of the first.
TEST_P(TurnInputRulesTest, EveryStepGetsItsVerdict)
{
    TurnInputRules rules(Limits);
    const auto& events = GetParam().Events;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        const PointerEvent pointer{e.TimeMs, e.X, e.Y, e.Button, e.Kind};
        switch (e.What) {
        case Step::Press:
            EXPECT_EQ(rules.OnPress(pointer), e.Expected)
                << "step " << i << ": press at " << e.TimeMs;
            break;
        case Step::Release:
            EXPECT_EQ(rules.OnRelease(pointer), e.Expected)
                << "step " << i << ": release at " << e.TimeMs;
            break;
        case Step::Key:
            rules.OnKey();
            break;
        case Step::Turn:
            rules.OnTurn();
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, TurnInputRulesTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return info.param.Name; });

// The chain begins under the 500 ms limit and is judged under the new one: 1300 is 300 ms after
// the turning press, inside 500 but beyond 200, so the press is delivered.
TEST(TurnInputRules, NewLimitsApplyToTheNextPress)
{
    TurnInputRules rules(Limits);
    // Only sets up the chain; the verdicts are ignored here because the table already checks them.
    for (const Event& e : TurningClick(1000)) {
        if (e.What == Step::Turn) rules.OnTurn();
        if (e.What == Step::Press) rules.OnPress({e.TimeMs, e.X, e.Y, e.Button, e.Kind});
        if (e.What == Step::Release) rules.OnRelease({e.TimeMs, e.X, e.Y, e.Button, e.Kind});
    }
    rules.SetLimits({200, 2, 16});
    EXPECT_EQ(rules.OnPress({1300, 100, 100, 1, Mouse}), Deliver);
}

// Covers all six input kinds; a new InputKind needs a row here. The rule is static and depends on
// no earlier input.
TEST(TurnInputRules, OnlyKeysReachingAnUnloadedWindowGoOnToThePage)
{
    struct Row {
        InputKind Kind;
        InputVerdict Expected;
    };
    for (const Row& row :
         {Row{InputKind::Key, InputVerdict::ForwardToPage}, Row{InputKind::PointerPress, Drop},
          Row{InputKind::PointerRelease, Drop}, Row{InputKind::PointerMotion, Drop},
          Row{InputKind::Wheel, Drop}, Row{InputKind::Other, Drop}}) {
        // The cast is for the message: a scoped enum does not convert to a number when streamed.
        EXPECT_EQ(TurnInputRules::ForUnloadedWindow(row.Kind), row.Expected)
            << "input kind " << static_cast<int>(row.Kind);
    }
}

}  // namespace
}  // namespace winsys
