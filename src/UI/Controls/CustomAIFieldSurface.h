#pragma once

#include "UI/ColorScheme.h"

#include <QPainterPath>

class QPainter;

namespace vantro {

// The drawing shared by the custom AI configuration sheet and its model controls.
namespace CustomAIFieldSurface {

// The height of an editor, of the model field and of one model option.
inline constexpr int fieldHeight = 40;

// A rounded rectangle inset by half a pixel, so a one-pixel line along it stays sharp.
QPainterPath roundedFrame(const QRectF& frame, qreal radius);
// The field surface every editor and the model field sit on: canvas, radius 10, thin border.
void paint(QPainter& painter, const QRectF& frame, ColorScheme scheme);
// The two small marks of the model picker, stroked at the weight of an 11-point semibold glyph:
// a downward chevron and a checkmark, each centred on `centre`.
void paintChevron(QPainter& painter, QPointF centre, const QColor& colour);
void paintCheckmark(QPainter& painter, QPointF centre, const QColor& colour);

} // namespace CustomAIFieldSurface

} // namespace vantro
