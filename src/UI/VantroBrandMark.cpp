/*
 * Paints the logo symbol for the current colour scheme and keeps the accessible description in
 * step with that scheme.
 */
#include "UI/VantroBrandMark.h"

#include "UI/ImageAsset.h"

#include <QPainter>
#include <cmath>

namespace vantro {

VantroBrandMark::VantroBrandMark(qreal size, QWidget* parent)
    : ThemedView(parent)
    , m_size(size)
{
    // Rounded up so that a fractional mark fits: 20.5 gives a 21-pixel widget, in which
    // paintEvent() centres the square with 0.25 free on each side.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Vantro"));
    applyAppearance();
}

QString VantroBrandMark::accessibilityValue(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("Dark") : QStringLiteral("Light");
}

void VantroBrandMark::applyAppearance() { setAccessibleDescription(accessibilityValue(colorScheme())); }

void VantroBrandMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    ImageAsset::paint(painter, QStringLiteral("VantroLogoSymbol"), colorScheme(), square, true);
}

} // namespace vantro
