#pragma once

#include "Product/ProductMenuPresentation.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace vantro {

class ProductMenuPanelView;

// The frameless popup that shows the tray panel next to the tray icon. It closes when the
// user clicks elsewhere, as a popup does; its rows close it before they act.
class ProductMenuPanelWindow final : public QWidget {
    Q_OBJECT

public:
    // Room left between the panel and the icon or the screen's edges.
    static constexpr int margin = 6;

    ProductMenuPanelWindow(ProductMenuPresentation presentation, std::function<void()> openApp,
        std::function<void()> quit, QWidget* parent = nullptr);

    ProductMenuPanelView* view() const { return m_view; }

    // Where the panel's top-left corner goes: centred under the icon when the icon sits in the
    // upper half of the screen, above it otherwise, kept inside the available area; without an
    // icon geometry (an empty rectangle), in the top-right corner of the available area.
    static QPoint placement(const QRect& trayIcon, const QRect& available, QSize panel);

    // Whether the desktop composites translucent windows (an X11 compositing manager owns its
    // selection); without one the panel keeps square corners, since X11 draws it opaque.
    static bool compositingAvailable();

    // Places the panel for the tray icon's geometry (empty when the tray gives none) on the
    // screen that holds it, and shows it.
    void showNear(const QRect& trayIcon);

private:
    ProductMenuPanelView* m_view;
};

} // namespace vantro
