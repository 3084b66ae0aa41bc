#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace vantro {

// Where a popover goes beside the control it belongs to, on the screen's available area:
// centred under the anchor, `gap` below it; above the anchor when it does not fit below;
// and in every case moved sideways (and, when it fits neither way, up or down) so that all
// of it stays on the screen. A popover larger than the screen keeps its top-left corner on it.
struct PopoverPlacement {
    static QPoint place(const QRect& anchor, QSize popover, const QRect& available, int gap = 4);
};

} // namespace vantro
