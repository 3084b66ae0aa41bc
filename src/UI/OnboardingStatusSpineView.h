#pragma once

#include "Product/OnboardingPresentation.h"
#include "UI/ThemedView.h"

#include <QList>
#include <QPainterPath>

namespace vantro {

// The onboarding progress: a gently curving line through one node per stage, each node showing
// whether its stage is complete (a check mark), current (a warm dot) or upcoming (a small grey
// dot on a paler disc), with the stage's title to its right. A pure drawing of its inputs.
//
// The drawing's frame is 132 × 340; the widget reaches further to the right only when a title
// needs it, so a long title runs to its full width instead of wrapping or being cut.
class OnboardingStatusSpineView : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize frameSize { 132, 340 };
    static constexpr qreal nodeDiameter = 22;
    static constexpr qreal titleX = 34;

    // nodeY holds at least four values and no fewer than items.
    OnboardingStatusSpineView(
        QList<OnboardingSpineItem> items, qreal nodeX, QList<qreal> nodeY, QWidget* parent = nullptr);

    const QList<OnboardingSpineItem>& items() const { return m_items; }
    void setItems(QList<OnboardingSpineItem> items);
    qreal nodeX() const { return m_nodeX; }
    const QList<qreal>& nodeY() const { return m_nodeY; }

    // The line through the first four node positions.
    QPainterPath spinePath() const;
    // Where the title of item i starts (its top-left corner).
    QPointF titleOrigin(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fitWidth();
    void paintNode(QPainter& painter, QPointF centre, OnboardingSpineState state) const;

    QList<OnboardingSpineItem> m_items;
    qreal m_nodeX;
    QList<qreal> m_nodeY;
};

} // namespace vantro
