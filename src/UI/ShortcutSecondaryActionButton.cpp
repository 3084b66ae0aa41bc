/*
 * Paints a rounded button in three layers, fill, caption and border, with the colours resolved at
 * each paint; a press fades the fill alone.
 */
#include "UI/ShortcutSecondaryActionButton.h"

#include "UI/Appearance.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

ShortcutSecondaryActionButton::ShortcutSecondaryActionButton(QWidget* parent)
    : ThemedButton(parent)
{
    setFont(VantroTheme::control());
    setFixedSize(buttonSize);
    setFocusPolicy(Qt::NoFocus);
}

void ShortcutSecondaryActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(shape);
    QColor fill = Appearance::resolve(VantroTheme::Palette::canvas(), this);
    // Scales the colour's own alpha: an opaque fill goes to 0.62, one at 0.5 to 0.31.
    if (isDown())
        fill.setAlphaF(fill.alphaF() * 0.62f);
    painter.fillPath(shape, fill);
    painter.setFont(font());
    painter.setPen(Appearance::resolve(VantroTheme::Palette::secondaryText(), this));
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
    QPainterPath inner;
    // The border is the ring between the two shapes, filled rather than stroked: a pen centred on
    // the edge would lose its outer half to the clip.
    inner.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    painter.fillPath(shape.subtracted(inner), Appearance::resolve(VantroTheme::Palette::border(), this));
}

} // namespace vantro
