#pragma once

#include "UI/ThemedView.h"

namespace vantro {

// The usage card's 152 × 6 bar: a track and, for a progress above 0, a fill at least 6 wide
// that spans 150 points at 1, starting one point in.
class BillingUsageProgressBar final : public ThemedView {
    Q_OBJECT

public:
    explicit BillingUsageProgressBar(QWidget* parent);

    void setProgress(double progress);
    double progress() const { return m_progress; }
    // The fill's width; 0 when nothing is filled.
    qreal fillWidth() const;

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;

private:
    double m_progress = 0;
};

} // namespace vantro
