#pragma once

#include "UI/ThemeColor.h"
#include "UI/ThemedView.h"

namespace vantro {

// A coloured status dot followed by a caption. Always its ideal size: the caption is never cut
// or wrapped; a long caption widens the label instead.
class VantroStatusLabel : public ThemedView {
    Q_OBJECT

public:
    static constexpr int dotSide = 8;
    static constexpr int spacing = 12;
    static constexpr int rowHeight = 20;

    VantroStatusLabel(const QString& text, const ThemeColor& dotColor, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    const ThemeColor& dotColor() const { return m_dotColor; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    ThemeColor m_dotColor;
};

} // namespace vantro
