#pragma once

#include "UI/ThemedView.h"

namespace vantro {

// The filled warm dot before the onboarding screen's status line.
class StatusDot final : public ThemedView {
    Q_OBJECT

public:
    using ThemedView::ThemedView;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantro
