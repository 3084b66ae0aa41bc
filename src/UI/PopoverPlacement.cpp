/*
 * Works out one corner point from plain rectangles: the vertical side is settled first, then each
 * axis is clamped to the available area.
 */
#include "UI/PopoverPlacement.h"

#include <algorithm>

namespace vantro {

QPoint PopoverPlacement::place(const QRect& anchor, QSize popover, const QRect& available, int gap)
{
    // QRect's right() and bottom() are one short of the edge; work with edges.
    const int availableRight = available.x() + available.width();
    const int availableBottom = available.y() + available.height();
    const int anchorBottom = anchor.y() + anchor.height();

    int y = anchorBottom + gap;
    if (y + popover.height() > availableBottom) {
        const int above = anchor.y() - gap - popover.height();
        // With an area 740 high, an anchor at y 700, 20 high, and a popover of 100, below would
        // end at 824, so y becomes 596.
        y = above >= available.y() ? above : availableBottom - popover.height();
    }
    const int centredX = anchor.x() + anchor.width() / 2 - popover.width() / 2;
    const int x = std::max(available.x(), std::min(centredX, availableRight - popover.width()));
    return { x, std::max(available.y(), y) };
}

} // namespace vantro
