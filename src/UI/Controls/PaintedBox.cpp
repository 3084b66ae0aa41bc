/*
 * Hands its painting to a function given at construction, with an antialiased painter and the
 * widget itself; the function must not be empty, as calling an empty std::function throws.
 */
#include "UI/Controls/PaintedBox.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

PaintedBox::PaintedBox(Painter painter, QWidget* parent)
    : ThemedView(parent)
    , m_painter(std::move(painter))
{
}

void PaintedBox::paintRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
    const QColor& stroke, qreal strokeWidth)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, fill);
    // A zero width has to skip the outline, because a QPen of width 0 still draws a one-pixel
    // line.
    if (strokeWidth > 0) {
        const qreal half = strokeWidth / 2;
        QPainterPath line;
        // For a stroke of 2 and radius 10, the line is inset by 1 with radius 9, which keeps its
        // outer edge on the fill's.
        line.addRoundedRect(rect.adjusted(half, half, -half, -half), radius - half, radius - half);
        painter.setPen(QPen(stroke, strokeWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
    }
}

void PaintedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_painter(painter, *this);
}

} // namespace vantro
