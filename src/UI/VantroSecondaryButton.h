#pragma once

#include "UI/Controls/CaptionButton.h"

namespace vantro {

// The button of secondary actions: the label in the label font and primaryText on the raised
// colour, with a one-pixel border and corner radius 12. Without a fixed width it is as wide as
// its label plus 15 on each side. The fill drops to 65 % while pressed; the look ignores the
// enabled state (a disabled button still takes no input).
class VantroSecondaryButton final : public CaptionButton {
    Q_OBJECT

public:
    VantroSecondaryButton(const QString& caption, std::optional<qreal> fixedWidth, qreal fixedHeight,
        QWidget* parent = nullptr);
};

} // namespace vantro
