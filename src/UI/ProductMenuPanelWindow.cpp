/*
 * Hosts the tray panel's card in a popup and puts it beside the tray icon. Compositing is checked
 * once, at construction, and settles both the window's translucency and the card's corners; each
 * showing then works out its position afresh.
 */
#include "UI/ProductMenuPanelWindow.h"

#include "Platform/Display/X11CompositorPresence.h"
#include "UI/ProductMenuPanelView.h"

#include <QGuiApplication>
#include <QScreen>

namespace vantro {

ProductMenuPanelWindow::ProductMenuPanelWindow(ProductMenuPresentation presentation,
    std::function<void()> openApp, std::function<void()> quit, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("menu.window"));
    const bool translucent = compositingAvailable();
    if (translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    m_view = new ProductMenuPanelView(
        std::move(presentation),
        [this, openApp = std::move(openApp)] {
            // An open popup grabs mouse and keyboard, so it goes before the action can open a
            // window.
            hide();
            if (openApp)
                openApp();
        },
        [this, quit = std::move(quit)] {
            hide();
            if (quit)
                quit();
        },
        this);
    m_view->setRoundedCorners(translucent);
    setFixedSize(ProductMenuPanelView::panelSize);
}

QPoint ProductMenuPanelWindow::placement(const QRect& trayIcon, const QRect& available, QSize panel)
{
    const auto clamp = [&](QPoint point) {
        const int right = available.x() + available.width() - panel.width() - margin;
        const int bottom = available.y() + available.height() - panel.height() - margin;
        // The outer max wins when the area is too small: 300 wide at x 0 with a 360 panel gives
        // right = -66, yet x = 6.
        return QPoint(std::max(available.x() + margin, std::min(point.x(), right)),
            std::max(available.y() + margin, std::min(point.y(), bottom)));
    };
    if (trayIcon.isEmpty())
        return clamp({ available.x() + available.width() - panel.width() - margin, available.y() + margin });
    const int x = trayIcon.center().x() - panel.width() / 2;
    const bool upperHalf = trayIcon.center().y() < available.center().y();
    // QRect::bottom() is the last row inside, hence the + 1: an icon at y 0, 24 high, puts the
    // panel at 30.
    const int y = upperHalf ? trayIcon.bottom() + 1 + margin : trayIcon.top() - margin - panel.height();
    return clamp({ x, y });
}

bool ProductMenuPanelWindow::compositingAvailable()
{
    // An unknown answer counts as no compositing.
    return x11CompositingManagerRunning().value_or(false);
}

void ProductMenuPanelWindow::showNear(const QRect& trayIcon)
{
    QScreen* screen = trayIcon.isEmpty() ? QGuiApplication::primaryScreen()
                                         : QGuiApplication::screenAt(trayIcon.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, the clamp yields (6, 6).
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size());
    move(placement(trayIcon, available, size()));
    show();
    raise();
    activateWindow();
}

} // namespace vantro
