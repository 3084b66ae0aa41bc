#pragma once

#include "UI/Controls/CaptionButton.h"

namespace vantro {

// The application's compact filled button: the caption in the control font and the
// onPrimaryControl colour on a primaryControl fill with corner radius 11 and a soft shadow.
// Without a fixed width it is as wide as its caption plus 14 on each side. The fill dims to
// 78 % while pressed; a disabled button looks the same and takes no input.
class VantroCompactPrimaryButton final : public CaptionButton {
    Q_OBJECT

public:
    VantroCompactPrimaryButton(const QString& caption, std::optional<qreal> fixedWidth, qreal fixedHeight,
        QWidget* parent = nullptr);
};

} // namespace vantro
