#include "UI/VantroWindowBackdrop.h"

#include "UI/VantroTheme.h"

namespace vantro {

VantroWindowBackdrop::VantroWindowBackdrop(QWidget* parent)
    : VantroSurfaceBackdrop(
        width, height, cornerRadius, VantroTheme::Palette::canvas(), VantroTheme::Palette::border(), parent)
{
}

} // namespace vantro
