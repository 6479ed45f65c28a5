#pragma once

#include <cstdint>
#include <stdexcept>

namespace quiz {

// Raised when a 16-bit counter would pass its limit. The quiz never wraps a
// counter round; the caller's field keeps its old value.
class OverflowError : public std::overflow_error {
public:
    using std::overflow_error::overflow_error;
};

// a + b in 16-bit signed arithmetic, or OverflowError naming `what`.
std::int16_t CheckedAdd(std::int16_t a, std::int16_t b, const char* what);

}  // namespace quiz
