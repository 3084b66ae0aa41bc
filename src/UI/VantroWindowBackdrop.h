#pragma once

#include "UI/VantroSurfaceBackdrop.h"

namespace vantro {

// The main window's surface: 720 × 560 in the canvas colour with a one-pixel border and corner
// radius 16, the size of the window's fixed client area, put behind every main-window screen.
class VantroWindowBackdrop : public VantroSurfaceBackdrop {
    Q_OBJECT

public:
    static constexpr int width = 720;
    static constexpr int height = 560;
    static constexpr qreal cornerRadius = 16;

    explicit VantroWindowBackdrop(QWidget* parent = nullptr);
};

} // namespace vantro
