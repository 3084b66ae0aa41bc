#pragma once

#include "UI/ThemedView.h"

namespace vantro {

// The status centre's header: the 56-point logo symbol with the wordmark beside it, drawn as
// one widget so accessibility sees a single element "Vantro" whose value follows the appearance.
class VantroHeaderBrandLockup : public ThemedView {
    Q_OBJECT

public:
    static constexpr qreal markSide = 56;
    static constexpr QRectF wordmarkFrame { 62, 17, 97.183, 22 };
    // 159.183 × 56 points; widgets are whole pixels, so the widget is 160 wide and paints the
    // wordmark at its exact place.
    static constexpr QSizeF lockupSize { 159.183, 56 };

    explicit VantroHeaderBrandLockup(QWidget* parent = nullptr);

protected:
    void applyAppearance() override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantro
