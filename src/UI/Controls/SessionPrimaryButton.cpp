/*
 * Configures CaptionButton through a single Look, without border or shadow, and adds no behaviour
 * of its own; the colours are handed over as theme colours, not resolved here.
 */
#include "UI/Controls/SessionPrimaryButton.h"

#include "UI/VantroTheme.h"

namespace vantro {

SessionPrimaryButton::SessionPrimaryButton(QWidget* parent)
    : CaptionButton(
        Look {
            .horizontalInset = 0,
            .cornerRadius = 10,
            .pressedOpacity = 0.78,
            .font = VantroTheme::label(),
            .fill = VantroTheme::Palette::primaryControl(),
            .caption = VantroTheme::Palette::onPrimaryControl(),
            .border = std::nullopt,
            .shadow = std::nullopt,
        },
        QString(), 144, 47, parent)
{
}

} // namespace vantro
