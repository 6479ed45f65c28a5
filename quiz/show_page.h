#pragma once

#include "page_view.h"
#include "quiz_state.h"

namespace quiz {

// Puts the page for state.PageIndex on a view in its design state: label,
// then options A, B, C, then the button; only what differs from the design.
// Does nothing for an index that names no page. Never changes the state.
void ShowPage(const QuizState& state, PageView& view);

}  // namespace quiz
