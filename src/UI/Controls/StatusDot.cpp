/*
 * Fills the widget's whole rectangle with an ellipse, so the dot is round only when the widget is
 * square.
 */
#include "UI/Controls/StatusDot.h"

#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(VantroTheme::Palette::warmAccent()));
    painter.drawEllipse(QRectF(rect()));
}

} // namespace vantro
