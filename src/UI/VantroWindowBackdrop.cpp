/*
 * Paints the main window's surface, choosing at each paint, from the top-level window's flags,
 * between a plain fill and the base class's own drawing.
 */
#include "UI/VantroWindowBackdrop.h"

#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

VantroWindowBackdrop::VantroWindowBackdrop(QWidget* parent)
    : VantroSurfaceBackdrop(
        width, height, cornerRadius, VantroTheme::Palette::canvas(), VantroTheme::Palette::border(), parent)
{
}

bool VantroWindowBackdrop::isFramedByWindowManager(const QWidget* widget)
{
    // A child widget's own flags tell nothing of the frame, so the top-level window is asked.
    const QWidget* top = widget->window();
    return !top->windowFlags().testFlag(Qt::FramelessWindowHint) && !top->testAttribute(Qt::WA_TranslucentBackground);
}

void VantroWindowBackdrop::paintEvent(QPaintEvent* event)
{
    if (isFramedByWindowManager()) {
        QPainter painter(this);
        painter.fillRect(rect(), color(fill()));
        return;
    }
    VantroSurfaceBackdrop::paintEvent(event);
}

} // namespace vantro
