#include "UI/VantroCompactPrimaryButton.h"

#include "UI/Appearance.h"
#include "UI/Shadow.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

VantroCompactPrimaryButton::VantroCompactPrimaryButton(
    const QString& caption, std::optional<qreal> fixedWidth, qreal fixedHeight, QWidget* parent)
    : CaptionButton(Style { horizontalInset, cornerRadius, pressedOpacity }, VantroTheme::control(), caption,
          fixedWidth, fixedHeight, parent)
{
    applyVantroShadow(this, 0.14, 8, QPointF(0, 5));
}

void VantroCompactPrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintFillAndCaption(painter, Appearance::resolve(VantroTheme::Palette::primaryControl(), this),
        Appearance::resolve(VantroTheme::Palette::onPrimaryControl(), this));
}

} // namespace vantro
