#pragma once

#include "UI/FittedText.h"

#include "UI/Controls/ThemedButton.h"

namespace vantro {

// The shortcut editor's capture field: a 472 × 98 dark key face, in fixed colours that do not
// follow the appearance, showing a main text (bold 16, shrinking to 0.68 to fit one line) over
// a dimmer secondary text (regular 12, shrinking to 0.72). Its whole rectangle answers clicks.
// Accessibility reads the main text as the name and the secondary text as the description.
class ShortcutCaptureField : public ThemedButton {
    Q_OBJECT

public:
    static constexpr QSize fieldSize { 472, 98 };
    static constexpr qreal cornerRadius = 14;
    static constexpr qreal faceInset = 8;
    static constexpr qreal textInset = 20;
    static constexpr qreal textSpacing = 6;

    explicit ShortcutCaptureField(QWidget* parent = nullptr);

    const QString& mainText() const { return m_mainText; }
    const QString& secondaryText() const { return m_secondaryText; }
    void setTexts(const QString& mainText, const QString& secondaryText);

    // The two lines as drawn.
    FittedText fittedMainText() const;
    FittedText fittedSecondaryText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_mainText;
    QString m_secondaryText;
};

} // namespace vantro
