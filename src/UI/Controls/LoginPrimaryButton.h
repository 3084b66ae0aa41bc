#pragma once

#include "UI/Controls/ThemedButton.h"

namespace vantro {

// The sign-in screen's log-in button: the label font in the on-primary colour, 286 × 48, on a
// gradient of the primary control colour when it looks enabled (disabledControl otherwise),
// dimmed to 78 % while pressed, corner radius 12, with a soft shadow below. How it looks is
// separate from whether it takes input: a locked sign-in keeps the enabled look.
class LoginPrimaryButton final : public ThemedButton {
    Q_OBJECT

public:
    explicit LoginPrimaryButton(QWidget* parent);

    bool looksEnabled() const { return m_looksEnabled; }
    void setLooksEnabled(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyShadow();

    bool m_looksEnabled = false;
};

} // namespace vantro
