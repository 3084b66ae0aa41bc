/*
 * Draws two kinds of text button without a background: one with a tinted symbol beside its
 * caption, one with the caption alone. The first has a fixed frame and works its geometry out
 * afresh from the style and the current caption, so a new caption moves the symbol at the next
 * paint with nothing to invalidate. The second resizes itself to its caption instead. Both resolve
 * their colours while painting.
 */
#include "UI/SymbolTextButton.h"

#include "UI/Appearance.h"
#include "UI/ImageAsset.h"

#include <QPainter>
#include <cmath>

namespace vantro {

SymbolTextButton::SymbolTextButton(Style style, QSize frame, QWidget* parent)
    : ThemedButton(parent)
    , m_style(std::move(style))
{
    // Read through m_style, since the parameter was moved from in the initialiser list.
    setFont(m_style.font);
    setFixedSize(frame);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void SymbolTextButton::setCaption(const QString& caption)
{
    // Views pass their captions again on every render; an unchanged name set again would
    // still be announced to every assistive tool listening.
    if (caption == text() && caption == accessibleName())
        return;
    setText(caption);
    setAccessibleName(caption);
    update();
}

qreal SymbolTextButton::captionWidth() const
{
    return QFontMetricsF(m_style.font).horizontalAdvance(text());
}

QRectF SymbolTextButton::contentRect() const
{
    // A symbol 16 wide, spacing 4 and a caption of 50 give 70; in a frame of 100 that starts at 0
    // on the left, 15 centred and 30 on the right. Content wider than the frame starts at a
    // negative x unless it is left-aligned.
    const qreal content = m_style.symbolSize.width() + m_style.spacing + captionWidth();
    const qreal height = std::max(m_style.symbolSize.height(), QFontMetricsF(m_style.font).height());
    const qreal x = m_style.alignment & Qt::AlignLeft ? 0
        : m_style.alignment & Qt::AlignHCenter        ? (width() - content) / 2
                                                      : width() - content;
    return { x, (this->height() - height) / 2.0, content, height };
}

QRectF SymbolTextButton::symbolRect() const
{
    const QRectF content = contentRect();
    const qreal x = m_style.symbolFirst ? content.left() : content.right() - m_style.symbolSize.width();
    return { x, (height() - m_style.symbolSize.height()) / 2.0, m_style.symbolSize.width(),
        m_style.symbolSize.height() };
}

void SymbolTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = Appearance::colorSchemeOf(this);
    const QColor textColor = m_style.textColor.resolve(scheme);
    const QColor symbolColor = m_style.symbolColor ? m_style.symbolColor->resolve(scheme) : textColor;
    const QRectF symbol = symbolRect();
    ImageAsset::paintTemplate(painter, m_style.symbol, symbol, symbolColor);
    const QRectF content = contentRect();
    const qreal captionX = m_style.symbolFirst ? symbol.right() + m_style.spacing : content.left();
    painter.setFont(m_style.font);
    painter.setPen(textColor);
    // The spare pixel gives room to a caption drawn slightly wider than its measured advance.
    painter.drawText(QRectF(captionX, 0, captionWidth() + 1, height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

LinkButton::LinkButton(const QFont& font, const ThemeColor& colour, QWidget* parent)
    : ThemedButton(parent)
    , m_colour(colour)
{
    setFont(font);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void LinkButton::setCaption(const QString& caption)
{
    setText(caption);
    setAccessibleName(caption);
    // Must follow setText(), because sizeHint() measures the current caption.
    resize(sizeHint());
    update();
}

QSize LinkButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up: 40.2 cut down to 40 would leave the caption's end without room.
    return { static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))),
        static_cast<int>(std::ceil(metrics.height())) };
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_colour.resolve(Appearance::colorSchemeOf(this)));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

} // namespace vantro
