#pragma once

#include "UI/CaptionButton.h"

namespace vantro {

// The application's compact filled button: the caption in the control font and the
// onPrimaryControl colour on a primaryControl fill with corner radius 11 and a soft shadow.
// Without a fixed width it is as wide as its caption plus 14 on each side; with one, the caption
// is centred, never wrapped or shrunk, and cut off at the rounded edges when too wide. The fill
// dims to 78 % while pressed; a disabled button looks the same and takes no input.
class VantroCompactPrimaryButton : public CaptionButton {
    Q_OBJECT

public:
    static constexpr qreal horizontalInset = 14;
    static constexpr qreal cornerRadius = 11;
    static constexpr qreal pressedOpacity = 0.78;

    VantroCompactPrimaryButton(
        const QString& caption, std::optional<qreal> fixedWidth, qreal fixedHeight, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantro
