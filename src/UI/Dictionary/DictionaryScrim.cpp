/*
 * Tints the area it covers and swallows mouse presses and releases, so widgets placed on it work
 * while the surface behind does not.
 */
#include "UI/Dictionary/DictionaryScrim.h"

#include "UI/VantroWindowBackdrop.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vantro {

DictionaryScrim::DictionaryScrim(ThemeColor colour, qreal opacity, qreal cornerRadius, QWidget* parent)
    : ThemedView(parent)
    , m_colour(std::move(colour))
    , m_opacity(opacity)
    , m_cornerRadius(cornerRadius)
{
}

QColor DictionaryScrim::fillColor() const
{
    QColor fill = color(m_colour);
    // The opacity scales the colour's own alpha: an opaque colour at 0.18 ends at 0.18, a
    // half-transparent one at 0.09.
    fill.setAlphaF(static_cast<float>(fill.alphaF() * m_opacity));
    return fill;
}

void DictionaryScrim::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // In the window manager's frame the surface has square corners, and so has its scrim.
    if (VantroWindowBackdrop::isFramedByWindowManager(this)) {
        painter.fillRect(rect(), fillColor());
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(shape, fillColor());
}

void DictionaryScrim::mousePressEvent(QMouseEvent* event)
{
    // An ignored press would travel on to the parent widget; accepting it ends it here.
    event->accept();
}

void DictionaryScrim::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace vantro
