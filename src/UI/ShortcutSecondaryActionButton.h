#pragma once

#include "UI/Controls/ThemedButton.h"

namespace vantro {

// The shortcut editor's Cancel button: 64 × 43, the caption in the control font and
// secondaryText on the canvas colour with a one-pixel border, corner radius 11; the fill drops
// to 62 % while pressed.
class ShortcutSecondaryActionButton : public ThemedButton {
    Q_OBJECT

public:
    static constexpr QSize buttonSize { 64, 43 };
    static constexpr qreal cornerRadius = 11;

    explicit ShortcutSecondaryActionButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantro
