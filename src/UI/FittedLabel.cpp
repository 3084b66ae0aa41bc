/*
 * Draws a text that is fitted again at each paint from the stored text, font, width, line limit
 * and scale factor. No fitted result is kept, so a setter only has to store its value and schedule
 * a repaint. changed() also renews the accessible name, while colour, spacing and alignment go
 * straight to update().
 */
#include "UI/FittedLabel.h"

#include <QFontMetricsF>
#include <QPainter>

namespace vantro {

FittedLabel::FittedLabel(const QString& text, const QFont& font, const ThemeColor& colour, QWidget* parent)
    : ThemedView(parent)
    , m_text(text)
    , m_font(font)
    , m_colour(colour)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    changed();
}

void FittedLabel::setText(const QString& text)
{
    m_text = text;
    changed();
}

void FittedLabel::setBaseFont(const QFont& font)
{
    m_font = font;
    changed();
}

void FittedLabel::setColor(const ThemeColor& colour)
{
    m_colour = colour;
    update();
}

void FittedLabel::setLineLimit(int lineLimit)
{
    // A limit of zero or less becomes 1, so there is a line to cut with an ellipsis.
    m_lineLimit = std::max(1, lineLimit);
    changed();
}

void FittedLabel::setMinimumScaleFactor(qreal factor)
{
    m_minimumScaleFactor = factor;
    changed();
}

void FittedLabel::setLineSpacing(qreal spacing)
{
    m_lineSpacing = spacing;
    update();
}

void FittedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

FittedText FittedLabel::fitted() const
{
    return FittedText::fit(m_text, m_font, width(), m_lineLimit, m_minimumScaleFactor);
}

void FittedLabel::changed()
{
    setAccessibleName(m_text);
    update();
}

void FittedLabel::resizeEvent(QResizeEvent* event)
{
    ThemedView::resizeEvent(event);
    // The width decides font size and line breaks, so a resize needs a full repaint.
    update();
}

void FittedLabel::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const FittedText text = fitted();
    const QFontMetricsF metrics(text.font);
    painter.setPen(ThemedView::color(m_colour));
    painter.setFont(text.font);
    const qreal lineHeight = metrics.height();
    const qreal blockHeight
        = text.lines.size() * lineHeight + std::max<qsizetype>(0, text.lines.size() - 1) * m_lineSpacing;
    qreal y = 0;
    // A block taller than the label gives a negative y here and overflows equally above and below.
    if (m_alignment & Qt::AlignVCenter)
        y = (height() - blockHeight) / 2;
    else if (m_alignment & Qt::AlignBottom)
        y = height() - blockHeight;
    const Qt::Alignment horizontal = m_alignment & Qt::AlignHorizontal_Mask;
    for (const QString& line : text.lines) {
        // The text is already fitted, so each line is drawn as a single line, unclipped, and is
        // not wrapped again.
        painter.drawText(QRectF(0, y, width(), lineHeight),
            int(horizontal | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextDontClip, line);
        y += lineHeight + m_lineSpacing;
    }
}

} // namespace vantro
