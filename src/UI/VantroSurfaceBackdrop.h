#pragma once

#include "UI/ThemeColor.h"
#include "UI/ThemedView.h"

namespace vantro {

// A rounded surface of a fixed size: the fill colour clipped to a rounded rectangle with a
// one-pixel border of the stroke colour. Windows and sheets put one of their own size behind
// their content. The border is only painted: a click on it reaches the surface itself.
class VantroSurfaceBackdrop : public ThemedView {
    Q_OBJECT

public:
    VantroSurfaceBackdrop(qreal width, qreal height, qreal radius, ThemeColor fill, ThemeColor stroke,
        QWidget* parent = nullptr);

    qreal radius() const { return m_radius; }
    const ThemeColor& fill() const { return m_fill; }
    const ThemeColor& stroke() const { return m_stroke; }

    // Paints a surface into rect; shared with views that draw a surface as part of themselves.
    static void paint(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& stroke);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    ThemeColor m_fill;
    ThemeColor m_stroke;
};

} // namespace vantro
