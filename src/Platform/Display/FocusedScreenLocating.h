#pragma once

#include <QRect>

#include <optional>

namespace vantro {

// Where floating panels go: the available geometry (without panels and docks) of the screen
// showing the window that has the keyboard focus, in Qt's top-down desktop coordinates.
class FocusedScreenLocating {
public:
    virtual ~FocusedScreenLocating() = default;

    // The focused window's screen, else the primary screen; absent when there is no screen.
    virtual std::optional<QRect> availableGeometry() const = 0;
};

} // namespace vantro
