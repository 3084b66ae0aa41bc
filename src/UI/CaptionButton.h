#pragma once

#include "UI/Controls/ThemedButton.h"
#include <optional>

class QPainter;
class QPainterPath;

namespace vantro {

// A one-line captioned button on a rounded fill: the shared shape of the application's
// compact primary and secondary buttons. Without a fixed width it is as wide as its caption
// plus the style's inset on each side; with one, the caption is centred, never wrapped or
// shrunk, and cut off at the rounded edges when too wide. The fill dims to the style's
// opacity while pressed.
class CaptionButton : public ThemedButton {
    Q_OBJECT

public:
    std::optional<qreal> fixedWidth() const { return m_fixedWidth; }
    qreal fixedHeight() const { return m_fixedHeight; }

    // Replaces the caption and resizes a button without a fixed width to fit it.
    void setCaption(const QString& caption);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    struct Style {
        qreal horizontalInset;
        qreal cornerRadius;
        qreal pressedOpacity;
    };

    CaptionButton(Style style, const QFont& font, const QString& caption, std::optional<qreal> fixedWidth,
        qreal fixedHeight, QWidget* parent);

    // Paints the fill and the caption, clipped to the rounded shape; answers that shape.
    QPainterPath paintFillAndCaption(QPainter& painter, QColor fill, const QColor& captionColor) const;

private:
    Style m_style;
    std::optional<qreal> m_fixedWidth;
    qreal m_fixedHeight;
};

} // namespace vantro
