#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace winsys {

// A control is named by its place in its window's design.
using ControlId = std::size_t;

enum class ControlKind { Label, OptionButton, CommandButton };

// A control as designed. Lengths are twips relative to the client area. At
// design every control is visible and enabled, and no option is selected;
// captions carry no access keys (an '&' is shown as it is).
struct ControlDesign {
    std::string_view Name;
    ControlKind Kind;
    std::u16string_view Caption;
    int Left;
    int Top;
    int Width;
    int Height;
    int TabIndex;
};

// A window as designed; every load creates it anew from these values. The
// option buttons of one window form one exclusive group.
struct WindowDesign {
    std::string_view Name;
    std::u16string_view Title;
    int ClientLeft;  // twips from the screen's left edge
    int ClientTop;
    int ClientWidth;
    int ClientHeight;
    std::span<const ControlDesign> Controls;
};

// The design's controls in tab order: by tab position, ties in design order.
std::vector<ControlId> TabOrder(const WindowDesign& design);

}  // namespace winsys
