#pragma once

#include <cstdint>

namespace quiz {

// Everything the quiz remembers during a run. Value-initialised ({}) it is
// zero-filled: page 0, score 0. It lives as long as the run, not the window.
struct QuizState {
    std::int16_t PageIndex = 0;
    std::int16_t Score = 0;
};

}  // namespace quiz
