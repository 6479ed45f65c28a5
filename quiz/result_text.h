#pragma once

#include <cstdint>
#include <string>

namespace quiz {

// "您的得分是", the score (a blank before a value of zero or more, "-" before a
// negative one), "分".
std::u16string ResultText(std::int16_t score);

}  // namespace quiz
