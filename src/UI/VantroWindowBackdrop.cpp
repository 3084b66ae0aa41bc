#include "UI/VantroWindowBackdrop.h"

#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

VantroWindowBackdrop::VantroWindowBackdrop(QWidget* parent)
    : VantroSurfaceBackdrop(
        width, height, cornerRadius, VantroTheme::Palette::canvas(), VantroTheme::Palette::border(), parent)
{
}

void VantroWindowBackdrop::paintEvent(QPaintEvent* event)
{
    if (!window()->testAttribute(Qt::WA_TranslucentBackground)) {
        QPainter painter(this);
        painter.fillRect(rect(), color(fill()));
    }
    VantroSurfaceBackdrop::paintEvent(event);
}

} // namespace vantro
