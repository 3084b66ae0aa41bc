#include "UI/VantroSurfaceBackdrop.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vantro {

VantroSurfaceBackdrop::VantroSurfaceBackdrop(
    qreal width, qreal height, qreal radius, ThemeColor fill, ThemeColor stroke, QWidget* parent)
    : ThemedView(parent)
    , m_radius(radius)
    , m_fill(std::move(fill))
    , m_stroke(std::move(stroke))
{
    setFixedSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
    setAttribute(Qt::WA_TranslucentBackground);
}

void VantroSurfaceBackdrop::paint(
    QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& stroke)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath surface;
    surface.addRoundedRect(rect, radius, radius);
    painter.fillPath(surface, fill);
    // The one-pixel line is the ring between the edge and the same shape one pixel inside it, so
    // the surface's bounds do not cut it in half and square corners stay whole.
    QPainterPath inner;
    const qreal innerRadius = std::max<qreal>(0, radius - 1);
    inner.addRoundedRect(rect.adjusted(1, 1, -1, -1), innerRadius, innerRadius);
    painter.fillPath(surface.subtracted(inner), stroke);
    painter.restore();
}

void VantroSurfaceBackdrop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), m_radius, color(m_fill), color(m_stroke));
}

} // namespace vantro
