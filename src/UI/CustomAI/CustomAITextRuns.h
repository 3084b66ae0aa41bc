#pragma once

#include "UI/CustomAI/CustomAISettingsPresentation.h"

#include <QRectF>

class QPainter;

namespace vantro {

// Draws a composed text (runs without a font of their own take `base`) in one colour,
// wrapped at the frame's width with `lineSpacing` extra points between lines, aligned
// horizontally by `alignment` and from the frame's top.
void paintTextRuns(QPainter& painter, const QList<CustomAISettingsPresentation::TextRun>& runs,
    const QFont& base, const QColor& colour, const QRectF& frame, Qt::Alignment alignment = Qt::AlignLeft,
    qreal lineSpacing = 0);

} // namespace vantro
