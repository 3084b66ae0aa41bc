#pragma once

#include <QPointF>

class QWidget;

namespace vantro {

// A black drop shadow drawn around a child widget, outside its bounds (into its parent).
// radius is the design's blur radius; opacity the shadow colour's alpha.
void applyVantroShadow(QWidget* widget, qreal opacity, qreal radius, QPointF offset);

} // namespace vantro
