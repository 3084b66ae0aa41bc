/*
 * Paints a filled, rounded button whose colours are resolved at each paint, and fades fill and
 * caption together through one opacity taken from the enabled and pressed state.
 */
#include "UI/ShortcutPrimaryActionButton.h"

#include "UI/Appearance.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

ShortcutPrimaryActionButton::ShortcutPrimaryActionButton(int width, QWidget* parent)
    : ThemedButton(parent)
{
    setFont(VantroTheme::control());
    setFixedSize(width, buttonHeight);
    setFocusPolicy(Qt::NoFocus);
}

qreal ShortcutPrimaryActionButton::drawnOpacity() const
{
    // Tested before the pressed state, so a disabled button is drawn at 0.34 whatever isDown()
    // says.
    if (!isEnabled())
        return 0.34;
    return isDown() ? 0.78 : 1;
}

void ShortcutPrimaryActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before the first drawing call, since it applies to what is painted after it.
    painter.setOpacity(drawnOpacity());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(shape);
    painter.fillPath(shape, Appearance::resolve(VantroTheme::Palette::primaryControl(), this));
    painter.setFont(font());
    painter.setPen(Appearance::resolve(VantroTheme::Palette::onPrimaryControl(), this));
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace vantro
