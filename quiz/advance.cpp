/*
 * Turns one press into a score change and a page step, both range-checked before they are stored.
 */
#include "advance.h"

#include "answer_key.h"
#include "overflow_error.h"

namespace quiz {

namespace {

constexpr std::int16_t WelcomePage = 1;
constexpr std::int16_t PointsPerQuestion = 10;

}  // namespace

void Advance(QuizState& state, PageView& view)
{
    if (state.PageIndex == WelcomePage) {
        state.Score = 0;
    } else if (const auto key = AnswerKey(state.PageIndex)) {
        if (view.IsOptionSelected(*key)) {
            state.Score = CheckedAdd(state.Score, PointsPerQuestion, "Score");
        }
    }
    // Pages beyond the table have no key, so an overflow here finds Score unchanged.
    state.PageIndex = CheckedAdd(state.PageIndex, 1, "PageIndex");
}

}  // namespace quiz
