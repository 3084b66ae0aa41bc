#pragma once

#include "Product/OverlayPresentation.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace vantro {

class VantroHUDIndicator;

// The HUD card: a dark 360 × 80 card with the HUD logo, a status dot, the title and a one-line
// detail, and on the right the cancel button beside a compact indicator, an action pill, or
// the full indicator. Every text comes from the presentation; the view adds only the cancel
// glyph and the cancel button's fallback label. The card is never focusable, so clicking it
// leaves the keyboard focus where it was.
class DictationOverlayView final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize cardSize { 360, 80 };
    static constexpr qreal detailWidth = 188;

    DictationOverlayView(OverlayPresentation presentation, std::optional<double> audioLevel,
        std::function<void()> action, std::function<void()> cancelAction, bool reduceMotion,
        QWidget* parent = nullptr);

    // Forwards a new level to the listening waveform without rebuilding anything.
    void setAudioLevel(std::optional<double> audioLevel);

    const OverlayPresentation& presentation() const { return m_presentation; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    VantroHUDIndicator* indicator() const { return m_indicator; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* actionPill() const { return m_pill; }
    QRectF statusDotRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool shiftsLeft() const;

    OverlayPresentation m_presentation;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    VantroHUDIndicator* m_indicator = nullptr;
    QAbstractButton* m_cancel = nullptr;
    QAbstractButton* m_pill = nullptr;
    bool m_hasAction;
};

} // namespace vantro
