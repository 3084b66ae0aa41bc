#pragma once

#include "UI/Controls/CaptionButton.h"

namespace vantro {

// The session interruption screen's one button: the label in the label font on the primary
// control colour, 144 × 47 with corner radius 10, dimmed to 78 % while pressed.
class SessionPrimaryButton final : public CaptionButton {
    Q_OBJECT

public:
    explicit SessionPrimaryButton(QWidget* parent);
};

} // namespace vantro
