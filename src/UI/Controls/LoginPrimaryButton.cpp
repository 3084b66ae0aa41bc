/*
 * Paints a fixed-size button whose enabled look is a flag of its own, apart from QWidget's enabled
 * state. setLooksEnabled() is the way to change the flag, because the fill follows it at paint
 * time but the shadow has to be applied again.
 */
#include "UI/Controls/LoginPrimaryButton.h"

#include "UI/Shadow.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

LoginPrimaryButton::LoginPrimaryButton(QWidget* parent)
    : ThemedButton(parent)
{
    setFont(VantroTheme::label());
    setFixedSize(286, 48);
    setFocusPolicy(Qt::NoFocus);
    // The flag still has its default of false here, so the button starts with the weaker shadow.
    applyShadow();
}

void LoginPrimaryButton::setLooksEnabled(bool enabled)
{
    // An unchanged value returns early, which avoids needless shadow and repaint work.
    if (enabled == m_looksEnabled)
        return;
    m_looksEnabled = enabled;
    applyShadow();
    update();
}

void LoginPrimaryButton::applyShadow()
{
    applyVantroShadow(this, m_looksEnabled ? 0.12 : 0.06, 10, QPointF(0, 6));
}

void LoginPrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.78 : 1.0);
    if (m_looksEnabled) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        const QColor primary = color(VantroTheme::Palette::primaryControl());
        QColor faded = primary;
        // The gradient runs from the full colour at the top left to 86 % of its alpha at the
        // bottom right.
        faded.setAlphaF(primary.alphaF() * 0.86);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, primary);
        gradient.setColorAt(1, faded);
        painter.fillPath(shape, gradient);
    } else {
        paintRoundedFill(painter, 12, color(VantroTheme::Palette::disabledControl()));
    }
    painter.setFont(font());
    painter.setPen(color(VantroTheme::Palette::onPrimaryControl()));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace vantro
