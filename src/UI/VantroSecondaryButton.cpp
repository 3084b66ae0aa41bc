/*
 * Defines a button purely by the look it hands to CaptionButton. Caption, optional width and
 * height pass through unchanged, and this class adds no painting or input handling of its own.
 */
#include "UI/VantroSecondaryButton.h"

#include "UI/VantroTheme.h"

namespace vantro {

VantroSecondaryButton::VantroSecondaryButton(
    const QString& caption, std::optional<qreal> fixedWidth, qreal fixedHeight, QWidget* parent)
    : CaptionButton(
        Look {
            .horizontalInset = 15,
            .cornerRadius = 12,
            .pressedOpacity = 0.65,
            .font = VantroTheme::label(),
            .fill = VantroTheme::Palette::raised(),
            .caption = VantroTheme::Palette::primaryText(),
            .border = VantroTheme::Palette::border(),
            .shadow = std::nullopt,
        },
        caption, fixedWidth, fixedHeight, parent)
{
}

} // namespace vantro
