#pragma once

#include "UI/Controls/ThemedButton.h"

namespace vantro {

// The dictation overlay's action pill: its label on one line on a translucent rounded
// background, 46 × 28, in the overlay's fixed colours.
class HUDActionPill final : public ThemedButton {
    Q_OBJECT

public:
    HUDActionPill(const QString& label, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantro
