/*
 * Sizes and paints a button entirely from its Look: construction applies the font and optional
 * shadow, setCaption() fixes the size, and paintEvent() lays down fill, caption and border in that
 * order.
 */
#include "UI/Controls/CaptionButton.h"

#include "UI/Shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vantro {

CaptionButton::CaptionButton(
    Look look, const QString& caption, std::optional<qreal> fixedWidth, qreal fixedHeight, QWidget* parent)
    : ThemedButton(parent)
    , m_look(std::move(look))
    , m_fixedWidth(fixedWidth)
    , m_fixedHeight(fixedHeight)
{
    // Reads m_look because `look` has been moved from. The font goes first, as setCaption()
    // measures with it.
    setFont(m_look.font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCaption(caption);
    if (m_look.shadow)
        applyVantroShadow(this, m_look.shadow->opacity, m_look.shadow->radius, m_look.shadow->offset);
}

void CaptionButton::setCaption(const QString& caption)
{
    setText(caption);
    setAccessibleName(caption);
    // Runs after setText(), since sizeHint() measures the stored text.
    setFixedSize(sizeHint());
}

QSize CaptionButton::sizeHint() const
{
    const qreal width = m_fixedWidth
        ? *m_fixedWidth
        : QFontMetricsF(font()).horizontalAdvance(text()) + 2 * m_look.horizontalInset;
    return { static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(m_fixedHeight)) };
}

void CaptionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_look.cornerRadius, m_look.cornerRadius);
    painter.setClipPath(shape);

    // Theme colours are resolved on each paint, not stored.
    QColor fill = color(m_look.fill);
    if (isDown())
        fill.setAlphaF(fill.alphaF() * m_look.pressedOpacity);
    painter.fillPath(shape, fill);

    painter.setFont(font());
    painter.setPen(color(m_look.caption));
    // The caption keeps its own width: centred, one line, cut off by the clip when too wide.
    const qreal captionWidth = QFontMetricsF(font()).horizontalAdvance(text());
    // A caption wider than the button gets a negative left edge: 80 in a width of 60 starts at -10
    // and loses 10 on each side.
    const QRectF captionRect((width() - captionWidth) / 2, 0, captionWidth, height());
    painter.drawText(captionRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text());

    if (m_look.border) {
        painter.setClipping(false);
        QPainterPath inner;
        // The inner radius is one less because the inner edge is one pixel in, which keeps the
        // ring evenly wide around the corners.
        inner.addRoundedRect(
            QRectF(rect()).adjusted(1, 1, -1, -1), m_look.cornerRadius - 1, m_look.cornerRadius - 1);
        painter.fillPath(shape.subtracted(inner), color(*m_look.border));
    }
}

} // namespace vantro
