// Random user sessions against Form1 on the in-memory window system: any
// control clicked, options chosen, Tab, arrows, Space and the close box, in
// any order. After every event the run must agree with a model of the quiz.
//
// Replay one session: QUIZ_RANDOM_SEED=<seed> QUIZ_RANDOM_RUNS=1 window_tests
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "support/memory_window_system.h"
#include "support/quiz_model.h"
#include "window/form1.h"
#include "window/form1_design.h"
#include "winsys/utf.h"

namespace {

using testing_support::MemoryWindowSystem;
using namespace window;

// Only an unset variable gives the fallback. One that is set but does not start with a number
// reads as 0.
unsigned long EnvOr(const char* name, unsigned long fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtoul(value, nullptr, 10) : fallback;
}

// The window must show exactly the page as the tests' fixture has it.
void ExpectShowsPage(const MemoryWindowSystem::Window& window, const quiz::QuizState& state)
{
    // These bounds protect the lookup below. A failed ASSERT leaves only this function, so the
    // caller has to ask for fatal failures itself.
    ASSERT_GE(state.PageIndex, 0);
    ASSERT_LT(state.PageIndex, static_cast<int>(fixture::PageCount));
    const fixture::Page& page = fixture::Pages[static_cast<std::size_t>(state.PageIndex)];
    const auto& c = window.Controls;
    EXPECT_EQ(c[Label1].Caption, fixture::LabelOf(state.PageIndex, state.Score));
    for (int i = 0; i < 3; ++i) {
        const auto& option = c[Option1 + static_cast<winsys::ControlId>(i)];
        EXPECT_EQ(option.Visible, page.HasOptions);
        if (page.HasOptions) {
            EXPECT_EQ(option.Caption, page.Options[static_cast<std::size_t>(i)]);
        }
    }
    EXPECT_EQ(c[Command1].Visible, page.HasButton);
    // The caption is compared only where the page has a button; what a hidden one holds is left
    // open.
    if (page.HasButton) {
        EXPECT_EQ(c[Command1].Caption, page.Button);
    }
}

// Plays one random user and keeps the model in step with the form. The test must seed random and
// set form before the run starts, since Check reads the form's state after each event.
struct Session {
    std::mt19937 random;
    Form1* form = nullptr;
    testing_support::QuizModel model{};
    int events = 0;
    bool closed = false;

    // True when this event will press a visible Command1.
    static bool Presses(const MemoryWindowSystem::Window& w, int kind, winsys::ControlId target)
    {
        // Has to mirror the switch in operator(): kind 0 may hit the button, kind 6 always clicks
        // it, and Space presses it only while it has the focus. An event added there that can
        // press the button must be added here, or the model falls behind.
        const bool visible = w.Controls[Command1].Visible;
        return visible && ((kind == 0 && target == Command1) || kind == 6 ||
                           (kind == 4 && w.Focus == Command1));
    }

    bool operator()(MemoryWindowSystem& ws)
    {
        const auto* window = ws.Current();
        // Ends the session when no window is left or after 200 events, since the count is compared
        // before it is raised.
        if (window == nullptr || events++ == 200) return false;
        // Both numbers are drawn even when the kind ignores the target. A seed stands for this
        // exact sequence of draws, so adding, dropping or reordering one changes every session,
        // and another standard library may map the same seed differently.
        const int kind = std::uniform_int_distribution<int>(0, 6)(random);
        const auto target = std::uniform_int_distribution<winsys::ControlId>(0, 4)(random);
        if (Presses(*window, kind, target)) {
            // The model is pressed before the form, because the real press discards the window
            // whose options the callback reads.
            model.Press([&](quiz::OptionChoice choice) {
                const auto option = Option1 + static_cast<winsys::ControlId>(quiz::IndexOf(choice));
                return window->Controls[option].Value == winsys::OptionSelected;
            });
        }
        // Copied now, as the window may be gone after the event.
        const int serialBefore = window->Serial;
        switch (kind) {
        case 0:
            ws.Click(target);
            break;
        case 1:
            ws.PressTab(random() % 2 == 0);
            break;
        case 2:
            ws.PressArrow(random() % 2 == 0 ? 1 : -1);
            break;
        case 3:
            // One chance in seven for the kind and one in twenty here make about one close in 140
            // events, so many sessions get far into the quiz while most still end in a close.
            if (random() % 20 == 0) {
                ws.Close();
                closed = true;
            }
            break;
        case 4:
            ws.PressSpace();
            break;
        case 5:
            ws.Click(Option1 + random() % 3);
            break;
        default:
            ws.Click(Command1);
            break;
        }
        Check(ws, serialBefore);
        // The assertions in Check return only from Check, so the session is stopped here.
        return !testing::Test::HasFatalFailure();
    }

    void Check(const MemoryWindowSystem& ws, int serialBefore)
    {
        const auto& state = form->State();
        model.ExpectMatches(state);
        if (testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(ws.Reports.empty());
        if (closed) {
            // After a close there must be no window, and the checks below need one, so this branch
            // returns early.
            ASSERT_EQ(ws.Current(), nullptr);
            return;
        }
        ASSERT_FALSE(ws.Ended());
        const auto* window = ws.Current();
        ASSERT_NE(window, nullptr) << "exactly one window until the user closes it";
        ASSERT_TRUE(window->Displayed);
        // A new number means that the page has turned, and a fresh window must have nothing
        // selected. In the same window a selection may rightly remain.
        if (window->Serial != serialBefore) {
            for (auto option : {Option1, Option2, Option3}) {
                ASSERT_EQ(window->Controls[option].Value, winsys::OptionNotSelected);
            }
        }
        ExpectShowsPage(*window, state);
    }
};

TEST(RandomEvents, EverySessionAgreesWithTheModel)
{
    const unsigned long base = EnvOr("QUIZ_RANDOM_SEED", 20261222);
    const unsigned long runs = EnvOr("QUIZ_RANDOM_RUNS", 5000);
    std::cout << "random sessions: seeds " << base << " to " << base + runs - 1 << "\n";
    int closedRuns = 0, resultPagesReached = 0;
    for (unsigned long seed = base; seed < base + runs; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        MemoryWindowSystem ws;
        Form1 form(ws);
        Session session;
        session.random.seed(static_cast<std::mt19937::result_type>(seed));
        session.form = &form;
        // By reference, so that closed can be read from this session after the run.
        ws.UserTurn = std::ref(session);
        const int status = ws.Run(form);
        // Stops at the first failing session, so that its seed is the one printed for the replay.
        if (testing::Test::HasFailure()) {
            std::cout << "replay: QUIZ_RANDOM_SEED=" << seed << " QUIZ_RANDOM_RUNS=1\n";
            return;
        }
        EXPECT_EQ(status, session.closed ? 0 : MemoryWindowSystem::StillWaiting);
        EXPECT_EQ(ws.Ended(), session.closed) << "the program ends only after a close";
        closedRuns += session.closed;
        resultPagesReached += form.State().PageIndex == fixture::ResultPage;
    }
    // The sessions must really reach both ends of the quiz to prove anything.
    if (runs >= 1000) {
        // Asked only of large batches, since replaying a single seed could not reach these counts.
        EXPECT_GT(closedRuns, 100);
        EXPECT_GT(resultPagesReached, 10);
    }
    std::cout << closedRuns << " closed, " << resultPagesReached << " reached the result page\n";
}

}  // namespace
