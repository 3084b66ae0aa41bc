#include "UI/VantroNonactivatingPanel.h"
#include "UI/HostedContent.h"
#include "UI/WindowShape.h"

#include <QPainter>

namespace vantro {

// The window manager never manages the panel (X11BypassWindowManagerHint: override-redirect), so
// it can neither focus nor activate it, whatever its focus model: a click on the panel leaves the
// input focus and the active window with the user's application. An unmanaged window is also on
// every desktop, and stays above the managed windows once raised.
VantroNonactivatingPanel::VantroNonactivatingPanel(QWidget* parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::NoDropShadowWindowHint | Qt::X11BypassWindowManagerHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(defaultSize.grownBy(shadowMargins));
    // Without a compositor the transparent corners would show black: the panel takes the shape
    // of its card instead.
    WindowShape::follow(this,
        [this] { return WindowShape::roundedRegion(rect().marginsRemoved(shadowMargins), surfaceRadius); });
}

void VantroNonactivatingPanel::setContent(std::unique_ptr<QWidget> content)
{
    m_content = replaceHostedContent(this, m_content, std::move(content));
    if (m_content != nullptr)
        m_content->move(shadowMargins.left(), shadowMargins.top());
}

void VantroNonactivatingPanel::setContentSize(QSize size)
{
    setFixedSize(size.grownBy(shadowMargins));
}

void VantroNonactivatingPanel::paintEvent(QPaintEvent*)
{
    // Rounded rectangles growing outwards from the surface, each adding a little black: together
    // a shadow that fades over `blur` points, lowered by `drop`.
    constexpr qreal radius = surfaceRadius;
    constexpr int blur = 12;
    constexpr qreal drop = 6;
    constexpr qreal opacity = 0.22;
    const QRectF surface = QRectF(rect()).marginsRemoved(shadowMargins.toMarginsF()).translated(0, drop);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int step = blur; step >= 1; --step) {
        const qreal spread = step;
        QColor shade(Qt::black);
        shade.setAlphaF(static_cast<float>(opacity * 2 / (blur + 1)));
        painter.setBrush(shade);
        painter.drawRoundedRect(surface.adjusted(-spread + blur / 2.0, -spread + blur / 2.0,
                                    spread - blur / 2.0, spread - blur / 2.0),
            radius + spread - blur / 2.0, radius + spread - blur / 2.0);
    }
}

void VantroNonactivatingPanel::orderFrontRegardless()
{
    show();
    raise();
}

} // namespace vantro
