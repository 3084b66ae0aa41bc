#pragma once

#include "Product/OverlayPresentation.h"

#include <QList>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace vantro {

// The HUD's live indicator: nine bars (the waveform while listening, fixed shapes while
// working), a completed or failed badge, or nothing after a cancellation. The compact form,
// beside the cancel button, keeps six of the nine bars at a narrower spacing.
class VantroHUDIndicator final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { bars, completedBadge, failedBadge, none };

    VantroHUDIndicator(OverlayVisualState state, std::optional<double> audioLevel, bool reduceMotion,
        bool compact, QWidget* parent = nullptr);

    void setAudioLevel(std::optional<double> audioLevel);

    OverlayVisualState state() const { return m_state; }
    bool isCompact() const { return m_compact; }
    Kind kind() const;
    // Heights of the bars as drawn once any animation has settled, leftmost first; empty for a badge.
    QList<double> targetHeights() const;
    double barOpacity() const;
    double barSpacing() const { return m_compact ? 4 : 5; }
    // Whether a level change animates now.
    bool isAnimating() const;

    // The nine heights of a visual state before the compact selection.
    static QList<double> heights(
        OverlayVisualState state, std::optional<double> audioLevel, bool reduceMotion);
    // The compact form keeps positions 0, 2, 3, 5, 6 and 8 of more than eight heights.
    static QList<double> displayedHeights(const QList<double>& heights, bool compact);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintBars(class QPainter& painter);
    void paintBadge(class QPainter& painter, bool completed);

    OverlayVisualState m_state;
    std::optional<double> m_audioLevel;
    bool m_reduceMotion;
    bool m_compact;
    QList<double> m_from;
    QList<double> m_shown;
    QVariantAnimation* m_animation = nullptr;
};

} // namespace vantro
