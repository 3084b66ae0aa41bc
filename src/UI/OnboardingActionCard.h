#pragma once

#include "UI/ThemedView.h"

#include <functional>

namespace vantro {

class FittedLabel;
class VantroCompactPrimaryButton;
class VantroLargeKeycap;

// The 430 × 94 card of the voice-test and get-started onboarding steps: a small keycap naming
// the dictation shortcut, a one-line title and detail, and a compact button that runs action
// once per press. The button carries the card's identifier. Texts come from the caller.
class OnboardingActionCard : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize cardSize { 430, 94 };
    static constexpr QPoint keycapOrigin { 17, 20 };
    // How wide a keycap naming a combination may grow, its caption on one line.
    static constexpr qreal keycapMaximumWidth = 84;
    // Between a key wider than the square one and the texts, which then start further right.
    static constexpr int keycapGap = 12;
    static constexpr QRect titleFrame { 85, 18, 208, 24 };
    static constexpr QRect detailFrame { 85, 52, 208, 18 };
    static constexpr QRect buttonFrame { 293, 26, 116, 40 };
    static constexpr qreal cornerRadius = 14;

    OnboardingActionCard(const QString& identifier, const QString& keycapLabel, const QString& title,
        const QString& detail, const QString& actionTitle, std::function<void()> action,
        QWidget* parent = nullptr);

    VantroLargeKeycap* keycap() const { return m_keycap; }
    FittedLabel* titleLabel() const { return m_title; }
    FittedLabel* detailLabel() const { return m_detail; }
    VantroCompactPrimaryButton* button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VantroLargeKeycap* m_keycap;
    FittedLabel* m_title;
    FittedLabel* m_detail;
    VantroCompactPrimaryButton* m_button;
};

} // namespace vantro
