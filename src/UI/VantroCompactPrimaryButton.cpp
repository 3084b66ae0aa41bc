#include "UI/VantroCompactPrimaryButton.h"

#include "UI/VantroAppearance.h"
#include "UI/VantroShadow.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vantro {

VantroCompactPrimaryButton::VantroCompactPrimaryButton(
    const QString& caption, std::optional<qreal> fixedWidth, qreal fixedHeight, QWidget* parent)
    : QAbstractButton(parent)
    , m_fixedWidth(fixedWidth)
    , m_fixedHeight(fixedHeight)
{
    setFont(VantroTheme::control());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyVantroShadow(this, 0.14, 8, QPointF(0, 5));
    setCaption(caption);
}

void VantroCompactPrimaryButton::setCaption(const QString& caption)
{
    setText(caption);
    setAccessibleName(caption);
    setFixedSize(sizeHint());
}

QSize VantroCompactPrimaryButton::sizeHint() const
{
    const qreal width = m_fixedWidth
        ? *m_fixedWidth
        : QFontMetricsF(font()).horizontalAdvance(text()) + 2 * horizontalInset;
    return { static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(m_fixedHeight)) };
}

bool VantroCompactPrimaryButton::event(QEvent* event)
{
    if (event->type() == VantroAppearance::changeEventType())
        update();
    return QAbstractButton::event(event);
}

void VantroCompactPrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(shape);

    QColor fill = VantroAppearance::resolve(VantroTheme::Palette::primaryControl(), this);
    if (isDown())
        fill.setAlphaF(fill.alphaF() * pressedOpacity);
    painter.fillPath(shape, fill);

    painter.setFont(font());
    painter.setPen(VantroAppearance::resolve(VantroTheme::Palette::onPrimaryControl(), this));
    // The caption keeps its own width: centred, one line, cut off by the clip when too wide.
    const qreal captionWidth = QFontMetricsF(font()).horizontalAdvance(text());
    const QRectF captionRect((width() - captionWidth) / 2, 0, captionWidth, height());
    painter.drawText(captionRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text());
}

} // namespace vantro
