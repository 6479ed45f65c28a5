#pragma once

#include <gtest/gtest.h>

#include "quiz/answer_key.h"
#include "quiz/quiz_state.h"

namespace testing_support {

// What a run must have reached after the presses of Command1 it has seen,
// kept by the random-event tests beside the real run.
struct QuizModel {
    int PageIndex = 0;
    int Score = 0;

    // One press; `isSelected(choice)` tells whether that option is selected
    // on the window being left.
    template <class IsSelected>
    void Press(IsSelected&& isSelected)
    {
        if (PageIndex == 1) Score = 0;
        const auto key = quiz::AnswerKey(static_cast<std::int16_t>(PageIndex));
        if (key && isSelected(*key)) Score += 10;
        ++PageIndex;
    }

    // The run agrees with the model, and both stay within the quiz's range.
    void ExpectMatches(const quiz::QuizState& state) const
    {
        ASSERT_EQ(state.PageIndex, PageIndex);
        ASSERT_EQ(state.Score, Score);
        ASSERT_GE(state.PageIndex, 0);
        ASSERT_LE(state.PageIndex, 12);
        ASSERT_EQ(state.Score % 10, 0);
        ASSERT_GE(state.Score, 0);
        ASSERT_LE(state.Score, 100);
    }
};

}  // namespace testing_support
