#pragma once

#include "UI/ThemedView.h"

#include <QString>

class QVariantAnimation;

namespace vantro {

// The payment dialog's state graphic: a 72-point circle in the accent colour at 12 % with, on
// it, either a turning spinner (busy states) or a symbol. Under reduce motion the spinner is
// replaced by the static arrows symbol and nothing bounces.
class PaymentStatusGlyph final : public ThemedView {
    Q_OBJECT

public:
    explicit PaymentStatusGlyph(QWidget* parent);

    // `symbol` is an artwork name; empty shows the spinner (or the arrows under reduce motion).
    void setContent(const QString& symbol, const ThemeColor& accent, bool reduceMotion);
    // Plays one short bounce of the symbol (nothing under reduce motion or for the spinner).
    void bounce();

    const QString& symbol() const { return m_symbol; }
    bool showsSpinner() const { return m_symbol.isEmpty() && !m_reduceMotion; }
    // The symbol actually drawn: the arrows under reduce motion in a busy state.
    QString drawnSymbol() const;
    bool isBouncing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateSpinner();

    QString m_symbol;
    ThemeColor m_accent = ThemeColor::fixed(Qt::black);
    bool m_reduceMotion = false;
    QVariantAnimation* m_spin;
    QVariantAnimation* m_bounce;
};

} // namespace vantro
