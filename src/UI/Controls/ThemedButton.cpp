/*
 * Gives buttons their colour scheme and language by looking both up from the widget at each call
 * instead of caching them, and repaints when the answer may have changed.
 */
#include "UI/Controls/ThemedButton.h"

#include "UI/Appearance.h"
#include "UI/LanguageScope.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

ThemedButton::ThemedButton(QWidget* parent)
    : QAbstractButton(parent)
{
}

ColorScheme ThemedButton::colorScheme() const
{
    return Appearance::colorSchemeOf(this);
}

VantroLanguage ThemedButton::language() const
{
    return LanguageScope::languageOf(this);
}

bool ThemedButton::event(QEvent* event)
{
    // applyAppearance() runs before the repaint is requested, so colours held outside paintEvent
    // are already current when it happens. The event still goes on to QAbstractButton afterwards.
    if (event->type() == Appearance::changeEventType() || event->type() == QEvent::ParentChange) {
        applyAppearance();
        update();
    }
    return QAbstractButton::event(event);
}

void ThemedButton::paintRoundedFill(QPainter& painter, qreal cornerRadius, const QColor& fill) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, fill);
}

} // namespace vantro
