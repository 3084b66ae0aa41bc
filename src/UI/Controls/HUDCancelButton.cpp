/*
 * Paints a small outlined circle with a centred glyph, leaving a 4-pixel margin that still takes
 * clicks.
 */
#include "UI/Controls/HUDCancelButton.h"

#include "UI/HUDPalette.h"
#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

HUDCancelButton::HUDCancelButton(QWidget* parent)
    : ThemedButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(32, 32);
    setText(QStringLiteral("×"));
}

void HUDCancelButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen straddles its path, so the half-pixel inset puts the outline's outer edge
    // exactly on 4 and 28.
    const QRectF circle = QRectF(4, 4, 24, 24).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(HUDPalette::cancelOutline(), 1));
    painter.setBrush(HUDPalette::cancelFill());
    painter.drawEllipse(circle);
    painter.setPen(HUDPalette::cancelGlyph());
    painter.setFont(VantroTheme::hudLabel());
    painter.drawText(QRectF(4, 4, 24, 24), Qt::AlignCenter, text());
}

} // namespace vantro
