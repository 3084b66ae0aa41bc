#pragma once

#include "UI/Controls/ThemedButton.h"
#include "UI/VantroTheme.h"

namespace vantro {

// The sign-in screen's request-code button: its title in the compact caption, centred in a
// 100 × 40 box with corner radius 10; the box is also the click area. The screen chooses the
// title's and the box's colours from the sign-in state.
class RequestCodeButton final : public ThemedButton {
    Q_OBJECT

public:
    explicit RequestCodeButton(QWidget* parent);

    ThemeColor titleColor = VantroTheme::Palette::secondaryText();
    ThemeColor boxColor = VantroTheme::Palette::fieldInset();

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantro
