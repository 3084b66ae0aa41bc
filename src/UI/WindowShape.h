#pragma once

#include <QObject>
#include <QRegion>

#include <functional>
#include <memory>

class QWidget;

namespace vantro {

class CompositorPresence;

// Keeps a frameless, translucent window clean on a desktop without a compositor. There the
// server shows a translucent window's transparent pixels as black, so the window is given a
// shape instead: the region its content paints (nearly) opaque, which cuts the rounded corners
// out and leaves soft shadows off. With a compositor the window keeps no shape and stays
// translucent. Looked at again whenever the window is shown or resized.
class WindowShape final : public QObject {
    Q_OBJECT

public:
    // The one compositor check of the process, given by the composition root; until then every
    // window is taken to be composited (no shape).
    static void setCompositorPresence(std::shared_ptr<const CompositorPresence> presence);

    // Follows `window` for its lifetime (the follower is its child). `shape`, when given, says
    // which region the window keeps; otherwise it is the region its content paints opaque.
    static void follow(QWidget* window, std::function<QRegion()> shape = {});

    // A rounded rectangle as a region, for windows that know their surface's shape.
    static QRegion roundedRegion(const QRect& rect, qreal radius);

    // The region of `window` that its content paints (nearly) opaque.
    static QRegion opaqueRegion(QWidget* window);

    // Shapes or unshapes `window` for the current compositor state.
    static void apply(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    void apply();

    std::function<QRegion()> m_shape;
};

} // namespace vantro
