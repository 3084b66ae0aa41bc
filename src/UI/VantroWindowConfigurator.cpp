#include "UI/VantroWindowConfigurator.h"

#include "UI/Appearance.h"
#include "UI/VantroTheme.h"

#include <QPalette>
#include <QWidget>

namespace vantro {

namespace {

constexpr Qt::WindowFlags forbiddenFlags = Qt::WindowMaximizeButtonHint | Qt::WindowFullscreenButtonHint;
constexpr Qt::WindowFlags requiredFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
    | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
constexpr Qt::WindowStates forbiddenStates = Qt::WindowMaximized | Qt::WindowFullScreen;

QColor canvasColour(const QWidget* window)
{
    return Appearance::resolve(VantroTheme::Palette::canvas(), window);
}

} // namespace

bool VantroWindowConfigurator::conforms(const QWidget* window)
{
    const QSize size = contractSize;
    return window->size() == size && window->minimumSize() == size && window->maximumSize() == size
        && !window->testAttribute(Qt::WA_TransparentForMouseEvents) && window->hasMouseTracking()
        && !(window->windowState() & Qt::WindowMaximized) && !(window->windowState() & Qt::WindowFullScreen)
        && !(window->windowFlags() & Qt::WindowMaximizeButtonHint)
        && !(window->windowFlags() & Qt::WindowFullscreenButtonHint) && window->autoFillBackground()
        && window->palette().color(QPalette::Window) == canvasColour(window);
}

void VantroWindowConfigurator::applyContract(QWidget* window)
{
    window->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    window->setMouseTracking(true);

    const Qt::WindowFlags flags = (window->windowFlags() & ~forbiddenFlags) | requiredFlags;
    if (flags != window->windowFlags()) {
        // Changing the flags of a visible window hides it; show it again where it was.
        const bool visible = window->isVisible();
        const QPoint position = window->pos();
        window->setWindowFlags(flags);
        if (visible) {
            window->move(position);
            window->show();
        }
    }
    if (window->windowState() & forbiddenStates)
        window->setWindowState(window->windowState() & ~forbiddenStates);

    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, canvasColour(window));
    window->setPalette(palette);
    window->setBackgroundRole(QPalette::Window);
    window->setAutoFillBackground(true);

    // Resizing keeps the top-left corner; the minimum and maximum pin the size.
    window->setFixedSize(contractSize);
    // Pinning an unchanged minimum and maximum resizes nothing, yet without a window manager
    // to honour them another client can still configure the window to any size: take it back.
    if (window->size() != contractSize)
        window->resize(contractSize);
}

} // namespace vantro
