#pragma once

#include "page_view.h"
#include "quiz_state.h"

namespace quiz {

// The press of the window's button: scores the page being left, then steps
// PageIndex by one. Reads the view only on a question page, and only the
// key's option. Throws OverflowError, leaving the state as it was.
void Advance(QuizState& state, PageView& view);

}  // namespace quiz
