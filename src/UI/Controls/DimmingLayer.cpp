/*
 * Lays one colour over the parent from its top-left corner, at the page size given to the
 * constructor.
 */
#include "UI/Controls/DimmingLayer.h"

#include <QPainter>

namespace vantro {

DimmingLayer::DimmingLayer(QColor colour, QSize pageSize, QWidget* parent)
    : QWidget(parent)
    , m_colour(colour)
{
    setGeometry(QRect(QPoint(), pageSize));
}

void DimmingLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_colour);
}

} // namespace vantro
