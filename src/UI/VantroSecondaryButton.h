#pragma once

#include <QAbstractButton>
#include <optional>

namespace vantro {

// The button of secondary actions: the label in the label font and primaryText on the raised
// colour, with a one-pixel border and corner radius 12. Without a fixed width it is as wide as
// its label plus 15 on each side. The fill drops to 65 % while pressed; the look ignores the
// enabled state (a disabled button still takes no input).
class VantroSecondaryButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr qreal horizontalInset = 15;
    static constexpr qreal cornerRadius = 12;
    static constexpr qreal pressedOpacity = 0.65;

    VantroSecondaryButton(
        const QString& caption, std::optional<qreal> fixedWidth, qreal fixedHeight, QWidget* parent = nullptr);

    std::optional<qreal> fixedWidth() const { return m_fixedWidth; }
    qreal fixedHeight() const { return m_fixedHeight; }

    void setCaption(const QString& caption);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<qreal> m_fixedWidth;
    qreal m_fixedHeight;
};

} // namespace vantro
