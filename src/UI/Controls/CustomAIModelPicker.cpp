/*
 * Paints a field-like button whose text is the chosen model, and decides once, in the constructor,
 * whether it works as a button at all. A picker that is not selectable is disabled and gets
 * neither object name nor hand cursor.
 */
#include "UI/Controls/CustomAIModelPicker.h"

#include "UI/Controls/CustomAIFieldSurface.h"
#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

CustomAIModelPicker::CustomAIModelPicker(bool selectable, int width, QWidget* parent)
    : ThemedButton(parent)
    , m_selectable(selectable)
{
    setFixedSize(width, CustomAIFieldSurface::fieldHeight);
    setEnabled(selectable);
    if (selectable) {
        setObjectName(QStringLiteral("custom-ai.model-picker"));
        setCursor(Qt::PointingHandCursor);
    }
}

void CustomAIModelPicker::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = colorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    CustomAIFieldSurface::paint(painter, rect(), scheme);
    painter.setFont(VantroTheme::font(VantroTheme::postScriptName(QFont::Normal), 14));
    painter.setPen(VantroTheme::Palette::primaryText().resolve(scheme));
    // Twelve pixels stay free on each side, and 19 more for the chevron: a selectable picker 300
    // wide leaves 257 for the name, which is elided beyond that.
    const int textWidth = width() - 24 - (m_selectable ? 19 : 0);
    painter.drawText(QRect(12, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
        painter.fontMetrics().elidedText(text(), Qt::ElideRight, textWidth));
    if (m_selectable)
        CustomAIFieldSurface::paintChevron(painter, QPointF(width() - 12 - 5.5, height() / 2.0),
            VantroTheme::Palette::secondaryText().resolve(scheme));
}

} // namespace vantro
