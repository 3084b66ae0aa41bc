#include "UI/Shadow.h"

#include <QGraphicsDropShadowEffect>
#include <QWidget>

namespace vantro {

void applyVantroShadow(QWidget* widget, qreal opacity, qreal radius, QPointF offset)
{
    auto* effect = new QGraphicsDropShadowEffect(widget);
    QColor colour(Qt::black);
    colour.setAlphaF(opacity);
    effect->setColor(colour);
    // Qt's blur radius spans the whole fade; the design's radius is about half of it.
    effect->setBlurRadius(radius * 2);
    effect->setOffset(offset);
    widget->setGraphicsEffect(effect);
}

} // namespace vantro
