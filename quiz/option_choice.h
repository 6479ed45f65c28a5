#pragma once

#include <array>

namespace quiz {

// The three answer options; A, B and C are bound to Option1, Option2, Option3.
enum class OptionChoice { A, B, C };

inline constexpr std::array<OptionChoice, 3> AllOptionChoices{OptionChoice::A, OptionChoice::B,
                                                              OptionChoice::C};

constexpr int IndexOf(OptionChoice choice) { return static_cast<int>(choice); }

}  // namespace quiz
