/*
 * Draws a price as up to three pieces of text in a row, measuring them afresh at each paint.
 * setPrice() stores the parts and updates the accessible name; paintEvent() tries smaller and
 * smaller scales until the row fits, then draws the pieces from left to right on a shared
 * baseline. Nothing measured is kept between paints, so a resize needs no extra step.
 */
#include "UI/Billing/BillingPriceLabel.h"

#include "UI/Billing/BillingFont.h"
#include "UI/VantroTheme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace vantro {

BillingPriceLabel::BillingPriceLabel(Style style, QWidget* parent)
    : ThemedView(parent)
    , m_style(style)
{
    // Clicks pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BillingPriceLabel::setPrice(const BillingAmountParts& parts, const QString& period)
{
    m_parts = parts;
    m_period = period;
    setAccessibleName(parts.prefix + parts.value + period);
    update();
}

void BillingPriceLabel::paintEvent(QPaintEvent*)
{
    constexpr qreal spacing = 2;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A row that is still too wide at the smallest scale is cut off at the edges.
    painter.setClipRect(rect());
    painter.setPen(color(VantroTheme::Palette::billingPrimaryText()));

    // Shrink the whole row until it fits (never below half its size).
    qreal scale = 1.0;
    struct Piece {
        QString text;
        QFont font;
        qreal width;
    };
    QList<Piece> pieces;
    qreal total = 0;
    // Each step starts the row over. Fonts have whole pixel sizes, so neighbouring steps can
    // measure the same: 32 becomes 31 at both 0.98 and 0.96.
    for (; scale >= 0.5; scale -= 0.02) {
        pieces.clear();
        total = 0;
        const auto add = [&](const QString& text, qreal size, QFont::Weight weight) {
            // An empty part adds neither width nor a gap, so a price without a period ends at its
            // number.
            if (text.isEmpty())
                return;
            QFont font = BillingFont::font(size * scale, weight);
            const qreal width = QFontMetricsF(font).horizontalAdvance(text);
            if (!pieces.isEmpty())
                total += spacing;
            pieces.append({ text, font, width });
            total += width;
        };
        add(m_parts.prefix, m_style.prefixSize, QFont::Normal);
        add(m_parts.value, m_style.valueSize, m_style.valueWeight);
        add(m_period, m_style.periodSize, QFont::Normal);
        if (total <= width())
            break;
    }
    // One baseline for the row: the largest text's, placed so that text fills the height.
    qreal ascent = 0;
    for (const Piece& piece : pieces)
        ascent = std::max(ascent, QFontMetricsF(piece.font).ascent());
    // The baseline stays at least 4 above the bottom: with a height of 40 and an ascent of 38 it
    // is 36.
    const qreal baseline = std::min<qreal>(height() - 4, ascent);
    qreal x = (m_style.alignment & Qt::AlignRight) ? width() - total : 0;
    for (const Piece& piece : pieces) {
        painter.setFont(piece.font);
        painter.drawText(QPointF(x, baseline), piece.text);
        x += piece.width + spacing;
    }
}

} // namespace vantro
