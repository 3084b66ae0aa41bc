#pragma once

#include "Support/VantroLanguage.h"
#include "UI/ColorScheme.h"
#include "UI/ThemeColor.h"

#include <QAbstractButton>

class QPainter;

namespace vantro {

// Base of the application's buttons, the counterpart of ThemedView: reads the appearance and the
// interface language its button is drawn in, repaints when the desktop appearance changes or the
// button moves to another tree (calling applyAppearance() first for colours held outside
// paintEvent), and paints the rounded fill most button kinds stand on.
class ThemedButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit ThemedButton(QWidget* parent = nullptr);

    ColorScheme colorScheme() const;
    QColor color(const ThemeColor& colour) const { return colour.resolve(colorScheme()); }
    VantroLanguage language() const;

protected:
    // Re-resolves colours held outside paintEvent (shadows, child palettes).
    virtual void applyAppearance() { }

    bool event(QEvent* event) override;

    // Fills the button's rectangle rounded by the radius, antialiased.
    void paintRoundedFill(QPainter& painter, qreal cornerRadius, const QColor& fill) const;
};

} // namespace vantro
