#pragma once

#include "UI/FloatingWindow.h"

namespace vantro {

// The borderless 480 × 300 window that keeps a text that could not be written. Unlike the HUD
// it takes the focus: the user must be able to select and copy.
class ResultFallbackWindow final : public FloatingWindow {
    Q_OBJECT

public:
    static constexpr QSize windowSize { 480, 300 };

    explicit ResultFallbackWindow(QWidget* parent = nullptr)
        : FloatingWindow(windowSize, QStringLiteral("fallback.window"), parent)
    {
    }
};

} // namespace vantro
