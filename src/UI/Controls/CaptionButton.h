#pragma once

#include "UI/Controls/ThemedButton.h"

#include <QFont>
#include <QPointF>

#include <optional>

namespace vantro {

// A one-line captioned button on a rounded fill, the shape of the application's compact primary,
// secondary and session buttons; each kind is only its Look. Without a fixed width it is as wide
// as its caption plus the look's inset on each side; with one, the caption is centred, never
// wrapped or shrunk, and cut off at the rounded edges when too wide. The fill dims to the look's
// opacity while pressed; the look ignores the enabled state (a disabled button takes no input).
class CaptionButton : public ThemedButton {
    Q_OBJECT

public:
    struct Shadow {
        qreal opacity;
        qreal radius;
        QPointF offset;
    };

    struct Look {
        qreal horizontalInset;
        qreal cornerRadius;
        qreal pressedOpacity;
        QFont font;
        ThemeColor fill;
        ThemeColor caption;
        // Drawn one pixel wide just inside the rounded edge.
        std::optional<ThemeColor> border;
        std::optional<Shadow> shadow;
    };

    std::optional<qreal> fixedWidth() const { return m_fixedWidth; }
    qreal fixedHeight() const { return m_fixedHeight; }
    const Look& look() const { return m_look; }

    // Replaces the caption and resizes a button without a fixed width to fit it.
    void setCaption(const QString& caption);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    CaptionButton(Look look, const QString& caption, std::optional<qreal> fixedWidth, qreal fixedHeight,
        QWidget* parent);

    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    std::optional<qreal> m_fixedWidth;
    qreal m_fixedHeight;
};

} // namespace vantro
