#pragma once

#include <QSize>

class QWidget;

namespace vantro {

// The main window's contract on Linux: a normal decorated top-level window (the window manager
// draws its own title bar) whose client area is the fixed 720 × 560 canvas: not resizable, no
// maximise button, never maximised or full screen, receiving mouse input and mouse moves, with
// the palette's canvas colour as its background. Close and minimise stay as the desktop offers them.
class VantroWindowConfigurator {
public:
    VantroWindowConfigurator() = delete;

    static constexpr QSize contractSize { 720, 560 };

    // Whether the window still keeps every tested item of the contract.
    static bool conforms(const QWidget* window);
    // Sets every item of the contract; the client area keeps its top-left corner.
    static void applyContract(QWidget* window);
};

} // namespace vantro
