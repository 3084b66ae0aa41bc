#pragma once

#include "UI/Controls/ThemedButton.h"

namespace vantro {

// The dictation overlay's round cancel button: a filled circle with an outline and "×", in a
// 32 × 32 hit area, in the overlay's fixed colours.
class HUDCancelButton final : public ThemedButton {
    Q_OBJECT

public:
    explicit HUDCancelButton(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantro
