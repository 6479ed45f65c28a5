/*
 * Holds the form's layout as compile-time constants and hands out a reference to that one copy.
 * Row order is part of the contract: control ids are positions, and the option buttons must stay
 * consecutive because Form1 adds a choice's index to Option1.
 */
#include "form1_design.h"

#include <array>

namespace window {

namespace {

using winsys::ControlDesign;
using winsys::ControlKind;

// Indexed by Form1Control.
constexpr std::array<ControlDesign, 5> Controls{{
    {"Label1", ControlKind::Label, u"Label1", 600, 360, 6495, 975, 0},
    {"Option1", ControlKind::OptionButton, u"Option1", 480, 1560, 6615, 615, 1},
    {"Option2", ControlKind::OptionButton, u"Option2", 480, 2400, 6615, 615, 2},
    {"Option3", ControlKind::OptionButton, u"Option3", 480, 3240, 6615, 615, 3},
    {"Command1", ControlKind::CommandButton, u"下一题", 1080, 4320, 1575, 495, 4},
}};

constexpr winsys::WindowDesign Design{
    .Name = "Form1",
    .Title = u"Form1",
    .ClientLeft = 3060,
    .ClientTop = 3450,
    .ClientWidth = 7620,
    .ClientHeight = 5280,
    .Controls = Controls,
};

}  // namespace

// The design has static storage, so the reference stays valid throughout the run.
const winsys::WindowDesign& Form1Design() { return Design; }

}  // namespace window
