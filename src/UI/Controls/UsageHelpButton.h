#pragma once

#include "UI/Controls/ThemedButton.h"

namespace vantro {

// The usage summary's help button: the "VantroQuotaHelp" artwork, 14 × 14 centred in its frame,
// no bezel.
class UsageHelpButton final : public ThemedButton {
    Q_OBJECT

public:
    explicit UsageHelpButton(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantro
