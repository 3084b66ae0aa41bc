/*
 * Paints one row of the model list, at the field height the list's dividers also count in. The
 * constructor fixes the name, size and current mark, while the wash depends on hasFocus() at each
 * paint, so it follows the keyboard without a stored flag.
 */
#include "UI/Controls/CustomAIModelOption.h"

#include "UI/Controls/CustomAIFieldSurface.h"
#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

CustomAIModelOption::CustomAIModelOption(const QString& name, bool current, int width, QWidget* parent)
    : ThemedButton(parent)
    , m_current(current)
{
    setText(name);
    setAccessibleName(name);
    setFixedSize(width, CustomAIFieldSurface::fieldHeight);
    setCursor(Qt::PointingHandCursor);
}

void CustomAIModelOption::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = colorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        // A wash clear of the list's outline and dividers.
        QColor wash = VantroTheme::Palette::warmAccent().resolve(scheme);
        wash.setAlphaF(0.16f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        // In a 40-pixel row the wash runs from y 3 to 36, clear of the divider at y 39.
        painter.drawRoundedRect(QRectF(rect()).adjusted(4, 3, -4, -4), 7, 7);
    }
    painter.setFont(VantroTheme::font(VantroTheme::postScriptName(QFont::Normal), 14));
    painter.setPen(VantroTheme::Palette::primaryText().resolve(scheme));
    // The 41 pixels on the right are kept free whether or not the checkmark is drawn, so names get
    // the same width in each row.
    painter.drawText(rect().adjusted(12, 0, -41, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (m_current)
        CustomAIFieldSurface::paintCheckmark(painter, QPointF(width() - 12 - 5.5, height() / 2.0),
            VantroTheme::Palette::warmAccent().resolve(scheme));
}

} // namespace vantro
