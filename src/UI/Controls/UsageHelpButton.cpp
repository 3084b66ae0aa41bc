/*
 * Paints a symbol in the middle of whatever size the owner gives the button, for example 3 pixels
 * in from each side at 20 × 20.
 */
#include "UI/Controls/UsageHelpButton.h"

#include "UI/ImageAsset.h"
#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

UsageHelpButton::UsageHelpButton(QWidget* parent)
    : ThemedButton(parent)
{
    setObjectName(QStringLiteral("billing.usage-help"));
    setCursor(Qt::PointingHandCursor);
    // Tab can reach the button, but a mouse click does not move focus to it.
    setFocusPolicy(Qt::TabFocus);
}

void UsageHelpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ImageAsset::paintTemplate(painter, QStringLiteral("VantroQuotaHelp"),
        QRectF((width() - 14) / 2.0, (height() - 14) / 2.0, 14, 14), color(VantroTheme::Palette::warmSoft()));
}

} // namespace vantro
