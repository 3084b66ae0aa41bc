#pragma once

#include "UI/Controls/ThemedButton.h"

namespace vantro {

// The custom AI page's enable switch: a 52 × 28 capsule with a knob at the trailing end when on.
// The page sets `on` from the stored configuration; a click only asks for the change.
class CustomAIEnableSwitch final : public ThemedButton {
    Q_OBJECT

public:
    explicit CustomAIEnableSwitch(QWidget* parent);

    bool on = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantro
