#pragma once

#include "UI/ThemedView.h"

namespace vantro {

// The logo symbol fitted, with its aspect ratio, into a square of the caller's size. Exposed to
// accessibility as "Vantro" with the value "Dark" or "Light" after the appearance.
class VantroBrandMark : public ThemedView {
    Q_OBJECT

public:
    explicit VantroBrandMark(qreal size, QWidget* parent = nullptr);

    qreal markSize() const { return m_size; }

    // "Dark" in a dark appearance, "Light" otherwise.
    static QString accessibilityValue(ColorScheme scheme);

protected:
    void applyAppearance() override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
};

} // namespace vantro
