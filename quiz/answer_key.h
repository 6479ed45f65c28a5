#pragma once

#include <cstdint>
#include <optional>

#include "option_choice.h"

namespace quiz {

// The option that earns the points on a question page (PageIndex 2 to 11);
// no value for any other page.
std::optional<OptionChoice> AnswerKey(std::int16_t pageIndex);

}  // namespace quiz
