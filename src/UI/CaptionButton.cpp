/*
 * Sizes a captioned button and offers its common painting to subclasses: there is no paintEvent()
 * here, so a subclass passes its own painter and colours to paintFillAndCaption() and may draw
 * further on the returned shape.
 */
#include "UI/CaptionButton.h"

#include "UI/Appearance.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vantro {

CaptionButton::CaptionButton(Style style, const QFont& font, const QString& caption,
    std::optional<qreal> fixedWidth, qreal fixedHeight, QWidget* parent)
    : ThemedButton(parent)
    , m_style(style)
    , m_fixedWidth(fixedWidth)
    , m_fixedHeight(fixedHeight)
{
    // The font must be set before the caption, whose width sizeHint() measures with it.
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCaption(caption);
}

void CaptionButton::setCaption(const QString& caption)
{
    setText(caption);
    setAccessibleName(caption);
    setFixedSize(sizeHint());
}

QSize CaptionButton::sizeHint() const
{
    const qreal width = m_fixedWidth
        ? *m_fixedWidth
        : QFontMetricsF(font()).horizontalAdvance(text()) + 2 * m_style.horizontalInset;
    // Rounds up so the caption is not trimmed: 41.2 plus two insets of 12 gives 65.2, hence 66.
    return { static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(m_fixedHeight)) };
}

QPainterPath CaptionButton::paintFillAndCaption(
    QPainter& painter, QColor fill, const QColor& captionColor) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_style.cornerRadius, m_style.cornerRadius);
    // The clip stays set on the caller's painter after the return.
    painter.setClipPath(shape);

    // Pressing scales the fill's own alpha: 0.5 at an opacity of 0.8 becomes 0.4.
    if (isDown())
        fill.setAlphaF(fill.alphaF() * m_style.pressedOpacity);
    painter.fillPath(shape, fill);

    painter.setFont(font());
    painter.setPen(captionColor);
    // The caption keeps its own width: centred, one line, cut off by the clip when too wide.
    const qreal captionWidth = QFontMetricsF(font()).horizontalAdvance(text());
    const QRectF captionRect((width() - captionWidth) / 2, 0, captionWidth, height());
    painter.drawText(captionRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text());
    return shape;
}

} // namespace vantro
