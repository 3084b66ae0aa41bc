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

protected:
    // In an opaque window the corners outside the rounded surface would show the window's own
    // background (light even in the dark appearance): they are painted in the canvas colour.
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantro
