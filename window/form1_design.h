#pragma once

#include "winsys/window_design.h"

namespace window {

// Form1's controls by their place in its design.
enum Form1Control : winsys::ControlId { Label1, Option1, Option2, Option3, Command1 };

// Form1 as designed: title, client area and the five controls, in twips.
const winsys::WindowDesign& Form1Design();

}  // namespace window
