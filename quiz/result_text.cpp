#include "result_text.h"

#include <string_view>

namespace quiz {

namespace {

// The number as the result line shows it: its sign position holds a blank
// for zero and above.
std::u16string NumberText(std::int16_t value)
{
    int magnitude = value < 0 ? -int{value} : int{value};
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    return (value < 0 ? u"-" : u" ") + digits;
}

}  // namespace

std::u16string ResultText(std::int16_t score) { return u"您的得分是" + NumberText(score) + u"分"; }

}  // namespace quiz
