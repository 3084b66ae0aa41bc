/*
 * Paints the switch from the public `on` field alone; as that is a plain member, changing it needs
 * an update() to become visible.
 */
#include "UI/Controls/CustomAIEnableSwitch.h"

#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

CustomAIEnableSwitch::CustomAIEnableSwitch(QWidget* parent)
    : ThemedButton(parent)
{
    setFixedSize(52, 28);
    // A click therefore toggles no state of the button's own.
    setCheckable(false);
    setObjectName(QStringLiteral("custom-ai.enabled"));
    setCursor(Qt::PointingHandCursor);
}

void CustomAIEnableSwitch::paintEvent(QPaintEvent*)
{
    QColor fill = color(on ? VantroTheme::Palette::inverseSurface() : VantroTheme::Palette::warmAccent());
    if (!on)
        fill.setAlphaF(fill.alphaF() * 0.62);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect(), 14, 14);
    painter.setBrush(color(VantroTheme::Palette::raised()));
    // When on, the knob's left edge is 52 - 22 - 3 = 27, leaving the same 3-pixel margin as when
    // off.
    painter.drawEllipse(QRectF(on ? 27 : 3, 3, 22, 22));
}

} // namespace vantro
