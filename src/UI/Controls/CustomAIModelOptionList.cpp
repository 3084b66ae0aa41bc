/*
 * Paints the backdrop behind the option rows, which are child widgets that draw no background of
 * their own and so let the dividers show through.
 */
#include "UI/Controls/CustomAIModelOptionList.h"

#include "UI/Appearance.h"
#include "UI/Controls/CustomAIFieldSurface.h"
#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

void CustomAIModelOptionList::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = Appearance::colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = CustomAIFieldSurface::roundedFrame(rect(), 10);
    painter.fillPath(shape, VantroTheme::Palette::raised().resolve(scheme));
    QColor divider = VantroTheme::Palette::border().resolve(scheme);
    divider.setAlphaF(divider.alphaF() * 0.55);
    const int rowHeight = CustomAIFieldSurface::fieldHeight;
    // Each divider takes the last pixel of its row, and the last row gets none: three rows make a
    // height of 120, with lines at y 39 and 79.
    for (int bottom = rowHeight; bottom < height(); bottom += rowHeight)
        painter.fillRect(QRect(0, bottom - 1, width(), 1), divider);
    painter.setPen(QPen(VantroTheme::Palette::border().resolve(scheme), 1));
    painter.drawPath(shape);
}

} // namespace vantro
