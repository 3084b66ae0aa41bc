#pragma once

#include "UI/Controls/ThemedButton.h"

namespace vantro {

// The dictionary surface's text button, 88 × 42: the title in medium 14 on a rounded
// rectangle of radius 11, drawn at 76 % opacity while pressed. Primary is the inverse surface
// (the field-action colour while disabled), secondary the raised colour with a border,
// destructive the raised colour with the danger colour for text and border.
class DictionaryActionButton final : public ThemedButton {
    Q_OBJECT

public:
    enum class Style { primary, secondary, destructive };

    static constexpr QSize designSize { 88, 42 };
    static constexpr qreal cornerRadius = 11;
    static constexpr qreal pressedOpacity = 0.76;

    DictionaryActionButton(const QString& title, Style style, QWidget* parent = nullptr);

    Style style() const { return m_style; }
    // Replaces the title, which is also the accessible name.
    void setTitle(const QString& title);

    QSize sizeHint() const override { return designSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
};

} // namespace vantro
