#pragma once

#include "UI/ThemedView.h"

#include <functional>

class QPainter;

namespace vantro {

// A widget drawn by a function of itself: the sign-in screen's rounded rows, chip, pill and toast.
class PaintedBox final : public ThemedView {
    Q_OBJECT

public:
    using Painter = std::function<void(QPainter&, const PaintedBox&)>;

    PaintedBox(Painter painter, QWidget* parent);

    // A rounded rectangle filled and stroked, inset by half the stroke so the line stays inside.
    static void paintRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
        const QColor& stroke, qreal strokeWidth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter m_painter;
};

} // namespace vantro
