#include "UI/VantroSecondaryButton.h"

#include "UI/VantroAppearance.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vantro {

VantroSecondaryButton::VantroSecondaryButton(
    const QString& caption, std::optional<qreal> fixedWidth, qreal fixedHeight, QWidget* parent)
    : QAbstractButton(parent)
    , m_fixedWidth(fixedWidth)
    , m_fixedHeight(fixedHeight)
{
    setFont(VantroTheme::label());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCaption(caption);
}

void VantroSecondaryButton::setCaption(const QString& caption)
{
    setText(caption);
    setAccessibleName(caption);
    setFixedSize(sizeHint());
}

QSize VantroSecondaryButton::sizeHint() const
{
    const qreal width = m_fixedWidth
        ? *m_fixedWidth
        : QFontMetricsF(font()).horizontalAdvance(text()) + 2 * horizontalInset;
    return { static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(m_fixedHeight)) };
}

bool VantroSecondaryButton::event(QEvent* event)
{
    if (event->type() == VantroAppearance::changeEventType())
        update();
    return QAbstractButton::event(event);
}

void VantroSecondaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(shape);

    QColor fill = VantroAppearance::resolve(VantroTheme::Palette::raised(), this);
    if (isDown())
        fill.setAlphaF(fill.alphaF() * pressedOpacity);
    painter.fillPath(shape, fill);

    painter.setFont(font());
    painter.setPen(VantroAppearance::resolve(VantroTheme::Palette::primaryText(), this));
    const qreal captionWidth = QFontMetricsF(font()).horizontalAdvance(text());
    const QRectF captionRect((width() - captionWidth) / 2, 0, captionWidth, height());
    painter.drawText(captionRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text());

    painter.setClipping(false);
    QPainterPath inner;
    inner.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    painter.fillPath(shape.subtracted(inner), VantroAppearance::resolve(VantroTheme::Palette::border(), this));
}

} // namespace vantro
