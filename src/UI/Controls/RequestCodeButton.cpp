/*
 * Paints a centred title on a rounded box, resolving both colours at each paint; they are plain
 * fields, so assigning one does not itself schedule a repaint.
 */
#include "UI/Controls/RequestCodeButton.h"

#include <QPainter>

namespace vantro {

RequestCodeButton::RequestCodeButton(QWidget* parent)
    : ThemedButton(parent)
{
    setFont(VantroTheme::compactCaption());
    setFixedSize(100, 40);
    setFocusPolicy(Qt::NoFocus);
}

void RequestCodeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintRoundedFill(painter, 10, color(boxColor));
    painter.setFont(font());
    painter.setPen(color(titleColor));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace vantro
