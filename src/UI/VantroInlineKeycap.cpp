/*
 * Draws a key chip whose size is measured from its label in the constructor and then fixed, using
 * the same font for measuring and painting.
 */
#include "UI/VantroInlineKeycap.h"

#include "UI/VantroLargeKeycap.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vantro {

VantroInlineKeycap::VantroInlineKeycap(const QString& label, QWidget* parent)
    : ThemedView(parent)
    , m_label(label)
{
    // Must come before sizeHint(), which measures the label with font().
    setFont(VantroTheme::font(VantroTheme::postScriptName(QFont::Normal), 14));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    applyTexts();
}

QSize VantroInlineKeycap::sizeHint() const
{
    const qreal caption = QFontMetricsF(font()).horizontalAdvance(m_label);
    // Example: a caption 20.3 wide gives 20.3 + 18 = 38.3, rounded up to 39; one 10 wide gives 28
    // and is raised to 36.
    const int width = std::max(minimumWidth, static_cast<int>(std::ceil(caption + 2 * horizontalInset)));
    return { width, chipHeight };
}

void VantroInlineKeycap::applyTexts() { setAccessibleName(VantroLargeKeycap::accessibilityLabel(language(), m_label)); }

void VantroInlineKeycap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    QColor fill = color(VantroTheme::Palette::raised());
    // Multiplied, so any transparency the palette colour already has is kept.
    fill.setAlphaF(fill.alphaF() * 0.78);
    painter.fillPath(shape, fill);
    painter.setFont(font());
    painter.setPen(color(VantroTheme::Palette::secondaryText()));
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, m_label);
    QPainterPath inner;
    inner.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    // The border is the ring between the outer shape and one inset by a pixel, so it stays wholly
    // inside the widget, where a centred stroke would be half cut off.
    painter.fillPath(shape.subtracted(inner), color(VantroTheme::Palette::controlBorder()));
}

} // namespace vantro
