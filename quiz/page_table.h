#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "option_choice.h"

namespace quiz {

// What a page does to the button, which every page finds at its design
// caption "下一题".
struct ButtonContent {
    enum class Kind { SetCaption, KeepDesignCaption, Hide };
    Kind Action;
    std::u16string_view Caption;  // for SetCaption only

    static constexpr ButtonContent SetTo(std::u16string_view caption)
    {
        return {Kind::SetCaption, caption};
    }
    static constexpr ButtonContent Keep() { return {Kind::KeepDesignCaption, {}}; }
    static constexpr ButtonContent Hidden() { return {Kind::Hide, {}}; }
};

// One row of the page table: everything a page sets on a window that starts
// in its design state.
struct PageContent {
    std::optional<std::u16string_view> Label;  // no value: the result text of Score
    std::optional<std::array<std::u16string_view, 3>> Options;  // no value: all three hidden
    ButtonContent Button;
    // The option that earns the points: on a question page, and only there.
    std::optional<OptionChoice> Key;
};

inline constexpr std::int16_t PageCount = 13;

// Every page of the quiz, indexed by PageIndex.
extern const std::array<PageContent, PageCount> PageTable;

// The row for a PageIndex, or nullptr when no page has that index.
const PageContent* FindPage(std::int16_t pageIndex);

}  // namespace quiz
