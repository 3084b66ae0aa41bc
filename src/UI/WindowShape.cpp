#include "UI/WindowShape.h"

#include "Platform/Display/CompositorPresence.h"

#include <QBitmap>
#include <QEvent>
#include <QImage>
#include <QPainterPath>
#include <QWidget>

namespace vantro {

namespace {

std::shared_ptr<const CompositorPresence>& sharedPresence()
{
    static std::shared_ptr<const CompositorPresence> presence;
    return presence;
}

} // namespace

void WindowShape::setCompositorPresence(std::shared_ptr<const CompositorPresence> presence)
{
    sharedPresence() = std::move(presence);
}

void WindowShape::follow(QWidget* window, std::function<QRegion()> shape)
{
    if (window->findChild<WindowShape*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto* follower = new WindowShape(window);
    follower->m_shape = std::move(shape);
    window->installEventFilter(follower);
    if (window->isVisible())
        follower->apply();
}

QRegion WindowShape::roundedRegion(const QRect& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

QRegion WindowShape::opaqueRegion(QWidget* window)
{
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(Qt::transparent);
    // Rendering keeps to a shape the window already has: it is taken off meanwhile, so content
    // that grew is seen whole.
    const QRegion shape = window->mask();
    if (!shape.isEmpty())
        window->clearMask();
    window->render(&image, QPoint(), QRegion(window->rect()), QWidget::DrawChildren);
    if (!shape.isEmpty())
        window->setMask(shape);
    // Half opaque and more: the antialiased rim of a rounded corner is kept where it is mostly
    // inside, a soft shadow around the surface is not.
    return QRegion(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither)));
}

void WindowShape::apply()
{
    auto* window = static_cast<QWidget*>(parent());
    if (!m_shape) {
        apply(window);
        return;
    }
    const auto& presence = sharedPresence();
    if (!presence || presence->isCompositing())
        window->clearMask();
    else
        window->setMask(m_shape());
}

void WindowShape::apply(QWidget* window)
{
    const auto& presence = sharedPresence();
    if (!presence || presence->isCompositing()) {
        if (!window->mask().isEmpty())
            window->clearMask();
        return;
    }
    const QRegion region = opaqueRegion(window);
    // A window that paints nothing yet keeps its whole rectangle rather than vanishing.
    window->setMask(region.isEmpty() ? QRegion(window->rect()) : region);
}

bool WindowShape::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize) {
        if (auto* window = qobject_cast<QWidget*>(watched); window && window->isVisible())
            apply();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vantro
