/*
 * Paints the symbol and the wordmark for the current colour scheme in a widget whose fixed size is
 * the lockup's, rounded up to whole pixels so that the fractional width is not cut off.
 */
#include "UI/VantroHeaderBrandLockup.h"

#include "UI/VantroBrandMark.h"
#include "UI/ImageAsset.h"

#include <QPainter>
#include <cmath>

namespace vantro {

VantroHeaderBrandLockup::VantroHeaderBrandLockup(QWidget* parent)
    : ThemedView(parent)
{
    setFixedSize(static_cast<int>(std::ceil(lockupSize.width())), static_cast<int>(std::ceil(lockupSize.height())));
    setAccessibleName(QStringLiteral("Vantro"));
    // Gives the accessible description its first value; applyAppearance replaces it with the one
    // for the scheme then in force.
    applyAppearance();
}

void VantroHeaderBrandLockup::applyAppearance()
{
    setAccessibleDescription(VantroBrandMark::accessibilityValue(colorScheme()));
}

void VantroHeaderBrandLockup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = colorScheme();
    ImageAsset::paint(painter, QStringLiteral("VantroLogoSymbol"), scheme, QRectF(0, 0, markSide, markSide), true);
    ImageAsset::paint(painter, QStringLiteral("VantroHeaderWordmark"), scheme, wordmarkFrame, false);
}

} // namespace vantro
