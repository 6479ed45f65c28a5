#include "overflow_error.h"

#include <limits>
#include <string>

namespace quiz {

std::int16_t CheckedAdd(std::int16_t a, std::int16_t b, const char* what)
{
    const int sum = int{a} + int{b};
    if (sum > std::numeric_limits<std::int16_t>::max() ||
        sum < std::numeric_limits<std::int16_t>::min()) {
        // The detail of a report the user reads in Chinese: which counter, and
        // the sum it could not hold.
        throw OverflowError(std::string(what) + " " + std::to_string(a) + " + " +
                            std::to_string(b) + " 超出 16 位整数的范围");
    }
    return static_cast<std::int16_t>(sum);
}

}  // namespace quiz
