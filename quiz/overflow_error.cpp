#include "overflow_error.h"

#include <limits>
#include <string>

namespace quiz {

std::int16_t CheckedAdd(std::int16_t a, std::int16_t b, const char* what)
{
    const int sum = int{a} + int{b};
    if (sum > std::numeric_limits<std::int16_t>::max() ||
        sum < std::numeric_limits<std::int16_t>::min()) {
        throw OverflowError(std::string("overflow: ") + what + " " + std::to_string(a) + " + " +
                            std::to_string(b) + " is outside the 16-bit range");
    }
    return static_cast<std::int16_t>(sum);
}

}  // namespace quiz
