#include "window_design.h"

#include <algorithm>
#include <numeric>

namespace winsys {

std::vector<ControlId> TabOrder(const WindowDesign& design)
{
    std::vector<ControlId> order(design.Controls.size());
    std::iota(order.begin(), order.end(), ControlId{0});
    // A plain sort with the tie broken by id: as stable, and smaller than
    // stable_sort in the size-bound Windows program.
    std::sort(order.begin(), order.end(), [&](ControlId a, ControlId b) {
        const int ta = design.Controls[a].TabIndex, tb = design.Controls[b].TabIndex;
        return ta != tb ? ta < tb : a < b;
    });
    return order;
}

}  // namespace winsys
