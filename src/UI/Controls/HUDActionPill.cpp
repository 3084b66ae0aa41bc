/*
 * Paints a label centred on a rounded fill, taking its colours from HUDPalette instead of
 * resolving theme colours for the current scheme.
 */
#include "UI/Controls/HUDActionPill.h"

#include "UI/HUDPalette.h"
#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

HUDActionPill::HUDActionPill(const QString& label, QWidget* parent)
    : ThemedButton(parent)
{
    // Without a focus policy, clicking the pill leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(46, 28);
    setText(label);
    setAccessibleName(label);
}

void HUDActionPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(HUDPalette::actionBackground());
    painter.drawRoundedRect(rect(), 7, 7);
    painter.setPen(HUDPalette::actionText());
    painter.setFont(VantroTheme::hudAction());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace vantro
