#pragma once

#include "UI/ThemedView.h"

#include <QTimer>

namespace vantro {

// A small indeterminate progress indicator, 16 × 16: a ring of fading spokes turning while
// it is visible. Accessibility reads "处理中" / "Working".
class DictionaryBusyIndicator final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize designSize { 16, 16 };

    explicit DictionaryBusyIndicator(QWidget* parent = nullptr);

protected:
    void applyTexts() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};

} // namespace vantro
