#pragma once

#include "UI/Controls/ThemedButton.h"

namespace vantro {

// The shortcut editor's Save button: a given width × 41, the caption in the control font and
// onPrimaryControl on primaryControl, corner radius 11. The whole button is drawn at 34 %
// while disabled and 78 % while pressed.
class ShortcutPrimaryActionButton : public ThemedButton {
    Q_OBJECT

public:
    static constexpr int buttonHeight = 41;
    static constexpr qreal cornerRadius = 11;

    explicit ShortcutPrimaryActionButton(int width, QWidget* parent = nullptr);

    // The opacity the whole button is drawn with in its current state.
    qreal drawnOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantro
