#include "answer_key.h"

#include <array>

namespace quiz {

namespace {

constexpr std::int16_t FirstQuestionPage = 2;

// Questions 1 to 10 in order.
constexpr std::array<OptionChoice, 10> Key{
    OptionChoice::A, OptionChoice::B, OptionChoice::C, OptionChoice::B, OptionChoice::C,
    OptionChoice::B, OptionChoice::C, OptionChoice::C, OptionChoice::B, OptionChoice::B,
};

}  // namespace

std::optional<OptionChoice> AnswerKey(std::int16_t pageIndex)
{
    const int question = pageIndex - FirstQuestionPage;
    if (question < 0 || question >= static_cast<int>(Key.size())) {
        return std::nullopt;
    }
    return Key[static_cast<std::size_t>(question)];
}

}  // namespace quiz
