#pragma once

#include <gtest/gtest.h>

#include "quiz/option_choice.h"
#include "quiz/quiz_state.h"
#include "quiz_fixture.h"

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
        if (PageIndex == fixture::FirstQuestionPage() - 1) Score = 0;
        const char key = fixture::Pages[static_cast<std::size_t>(PageIndex)].Key;
        if (key != 0 && isSelected(static_cast<quiz::OptionChoice>(key - 'A'))) {
            Score += fixture::PointsPerQuestion;
        }
        ++PageIndex;
    }

    // The run agrees with the model, and both stay within the quiz's range.
    void ExpectMatches(const quiz::QuizState& state) const
    {
        ASSERT_EQ(state.PageIndex, PageIndex);
        ASSERT_EQ(state.Score, Score);
        ASSERT_GE(state.PageIndex, 0);
        ASSERT_LE(state.PageIndex, fixture::ResultPage);
        ASSERT_EQ(state.Score % fixture::PointsPerQuestion, 0);
        ASSERT_GE(state.Score, 0);
        ASSERT_LE(state.Score, fixture::MaxScore);
    }
};

}  // namespace testing_support
