#include "UI/VantroSecondaryButton.h"

#include "UI/Appearance.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

VantroSecondaryButton::VantroSecondaryButton(
    const QString& caption, std::optional<qreal> fixedWidth, qreal fixedHeight, QWidget* parent)
    : CaptionButton(Style { horizontalInset, cornerRadius, pressedOpacity }, VantroTheme::label(), caption,
          fixedWidth, fixedHeight, parent)
{
}

void VantroSecondaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPainterPath shape = paintFillAndCaption(painter, Appearance::resolve(VantroTheme::Palette::raised(), this),
        Appearance::resolve(VantroTheme::Palette::primaryText(), this));

    painter.setClipping(false);
    QPainterPath inner;
    inner.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    painter.fillPath(shape.subtracted(inner), Appearance::resolve(VantroTheme::Palette::border(), this));
}

} // namespace vantro
