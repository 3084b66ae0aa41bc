#pragma once

#include "UI/VantroSurfaceBackdrop.h"

namespace vantro {

// The main window's surface: 720 × 560 in the canvas colour, the size of the window's fixed
// client area, put behind every main-window screen. In a window that draws its own edge (frameless
// or translucent) it is the rounded surface with a one-pixel border and corner radius 16; in a
// window the window manager frames it is the plain canvas from edge to edge, since a border of
// its own would draw a second frame inside the window manager's.
class VantroWindowBackdrop : public VantroSurfaceBackdrop {
    Q_OBJECT

public:
    static constexpr int width = 720;
    static constexpr int height = 560;
    static constexpr qreal cornerRadius = 16;

    explicit VantroWindowBackdrop(QWidget* parent = nullptr);

    // Whether the window it lies in is framed by the window manager (neither frameless nor
    // translucent).
    bool isFramedByWindowManager() const { return isFramedByWindowManager(this); }
    // The same for any widget: a main-window surface in such a window draws no edge of its own.
    static bool isFramedByWindowManager(const QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantro
