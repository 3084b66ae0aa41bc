/*
 * Fits a text to the widget's width, line limit and height, and draws the resulting lines. Setters
 * only store values and request a repaint; fit() works out the lines and font from the current
 * size each time, and paintEvent() draws exactly what it returns. The font should be set in
 * pixels, because fit() scales from its pixel size.
 */
#include "UI/Billing/BillingText.h"

#include "UI/FittedText.h"

#include <QFontMetricsF>
#include <QPainter>

namespace vantro {

BillingText::BillingText(const QFont& font, const ThemeColor& colour, Qt::Alignment alignment, int lineLimit,
    qreal minimumScale, QWidget* parent)
    : ThemedView(parent)
    , m_font(font)
    , m_colour(colour)
    , m_alignment(alignment)
    , m_lineLimit(lineLimit)
    , m_minimumScale(minimumScale)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BillingText::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    update();
}

void BillingText::setColor(const ThemeColor& colour)
{
    m_colour = colour;
    update();
}

void BillingText::setTextFont(const QFont& font)
{
    m_font = font;
    update();
}

FittedText BillingText::fit() const
{
    // This first pass looks at width and line count only; the height is checked below.
    FittedText fitted = FittedText::fit(m_text, m_font, width(), m_lineLimit, m_minimumScale);
    const auto heightOf = [](const FittedText& candidate) {
        return QFontMetricsF(candidate.font).height() * static_cast<qreal>(candidate.lines.size());
    };
    // A single line is accepted even if it is taller than the frame.
    if (m_lineLimit == 1 || heightOf(fitted) <= height())
        return fitted;
    // Wrapped lines taller than the frame: shrink further, down to the minimum scale, until
    // they fit its height too; past that, keep the lines that fit and cut the last one.
    const qreal fullSize = m_font.pixelSize();
    for (qreal scale = 1.0; scale >= m_minimumScale; scale -= 0.02) {
        QFont smaller = m_font;
        smaller.setPixelSize(std::max(1, static_cast<int>(fullSize * scale)));
        // The scale of 1.0 stops this call from shrinking the font itself, so the loop alone
        // controls the size.
        const FittedText candidate = FittedText::fit(m_text, smaller, width(), m_lineLimit, 1.0);
        // Comparing without spaces shows whether any text was cut: "Pay now" wrapped into "Pay"
        // and "now" gives "Paynow" on both sides, while a line ending in an ellipsis does not
        // match.
        if (heightOf(candidate) <= height()
            && candidate.lines.join(QString()).remove(u' ') == QString(m_text).remove(u' '))
            return candidate;
    }
    QFont smallest = m_font;
    smallest.setPixelSize(std::max(1, static_cast<int>(fullSize * m_minimumScale)));
    const int fitting = std::max(1, static_cast<int>(height() / QFontMetricsF(smallest).height()));
    return FittedText::fit(m_text, smallest, width(), std::min(m_lineLimit, fitting), 1.0);
}

void BillingText::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const FittedText fitted = fit();
    painter.setFont(fitted.font);
    painter.setPen(color(m_colour));
    const QFontMetricsF metrics(fitted.font);
    const qreal lineHeight = metrics.height();
    const qreal total = lineHeight * fitted.lines.size();
    // Stays 0 for top alignment, which is the case when neither test below applies.
    qreal y = 0;
    if (m_alignment & Qt::AlignVCenter)
        y = (height() - total) / 2;
    else if (m_alignment & Qt::AlignBottom)
        y = height() - total;
    const Qt::Alignment horizontal = m_alignment & Qt::AlignHorizontal_Mask;
    for (const QString& line : fitted.lines) {
        // Vertical placement is already in y, so only the horizontal part of the alignment is
        // passed on.
        painter.drawText(QRectF(0, y, width(), lineHeight), horizontal | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

} // namespace vantro
