/*
 * Gives CaptionButton one fixed look, with a shadow and no border; only the caption, size and
 * parent vary between instances, and the class adds no behaviour of its own in this constructor.
 */
#include "UI/VantroCompactPrimaryButton.h"

#include "UI/VantroTheme.h"

namespace vantro {

VantroCompactPrimaryButton::VantroCompactPrimaryButton(
    const QString& caption, std::optional<qreal> fixedWidth, qreal fixedHeight, QWidget* parent)
    : CaptionButton(
        Look {
            .horizontalInset = 14,
            .cornerRadius = 11,
            .pressedOpacity = 0.78,
            .font = VantroTheme::control(),
            .fill = VantroTheme::Palette::primaryControl(),
            .caption = VantroTheme::Palette::onPrimaryControl(),
            .border = std::nullopt,
            .shadow = Shadow { 0.14, 8, QPointF(0, 5) },
        },
        caption, fixedWidth, fixedHeight, parent)
{
}

} // namespace vantro
