/*
 * Stateless drawing helpers for field frames and their marks. Those that paint leave their pen and
 * brush set on the caller's painter, so later drawing must choose its own.
 */
#include "UI/Controls/CustomAIFieldSurface.h"

#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro::CustomAIFieldSurface {

// The half-pixel inset centres a one-pixel stroke inside the frame: a frame from 0 to 100 gives a
// path from 0.5 to 99.5.
QPainterPath roundedFrame(const QRectF& frame, qreal radius)
{
    QPainterPath shape;
    shape.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    return shape;
}

void paint(QPainter& painter, const QRectF& frame, ColorScheme scheme)
{
    const QPainterPath shape = roundedFrame(frame, 10);
    painter.fillPath(shape, VantroTheme::Palette::canvas().resolve(scheme));
    painter.setPen(QPen(VantroTheme::Palette::border().resolve(scheme), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void paintChevron(QPainter& painter, QPointF centre, const QColor& colour)
{
    QPainterPath path;
    // The offsets span 9 by 4.5 around `centre`, so the mark is placed by its middle.
    path.moveTo(centre + QPointF(-4.5, -2.2));
    path.lineTo(centre + QPointF(0, 2.3));
    path.lineTo(centre + QPointF(4.5, -2.2));
    painter.setPen(QPen(colour, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void paintCheckmark(QPainter& painter, QPointF centre, const QColor& colour)
{
    QPainterPath path;
    // The short stroke ends at the lowest point, 3.4 below the centre; the long one rises to 3.6
    // above it.
    path.moveTo(centre + QPointF(-4.6, 0.2));
    path.lineTo(centre + QPointF(-1.4, 3.4));
    path.lineTo(centre + QPointF(4.6, -3.6));
    painter.setPen(QPen(colour, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

} // namespace vantro::CustomAIFieldSurface
