/*
 * Paints a symbol and a text as one row that ends at the button's right edge, in either order. The
 * row is measured first to find its start, then two local functions draw the parts and move a
 * shared x along. The font is stored on the widget so that measuring and drawing use the same one.
 */
#include "UI/Controls/HeaderSymbolButton.h"

#include "UI/ImageAsset.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <cmath>

namespace vantro {

HeaderSymbolButton::HeaderSymbolButton(Look look, QWidget* parent)
    : ThemedButton(parent)
    , m_look(std::move(look))
{
    setFont(VantroTheme::caption());
    setCursor(Qt::PointingHandCursor);
}

void HeaderSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = color(VantroTheme::Palette::secondaryText());
    const qreal textWidth = std::ceil(QFontMetricsF(font()).horizontalAdvance(text()));
    const qreal rowWidth = textWidth + m_look.spacing + m_look.symbolSize.width();
    // For a button 120 wide, a text of 60, spacing 4 and a symbol of 12 make a row of 76, which
    // starts at x 44.
    qreal x = width() - rowWidth;
    const auto drawSymbol = [&] {
        const QRectF area(QPointF(x, (height() - m_look.symbolSize.height()) / 2), m_look.symbolSize);
        ImageAsset::paintTemplate(painter, m_look.symbol, area, colour);
        x += m_look.symbolSize.width();
    };
    const auto drawText = [&] {
        painter.setFont(font());
        painter.setPen(colour);
        painter.drawText(QRectF(x, 0, textWidth, height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text());
        x += textWidth;
    };
    if (m_look.symbolFirst) {
        drawSymbol();
        x += m_look.spacing;
        drawText();
    } else {
        drawText();
        x += m_look.spacing;
        drawSymbol();
    }
}

} // namespace vantro
