#pragma once

#include "Product/OnboardingActionKind.h"
#include "Product/OnboardingPresentation.h"
#include "UI/ThemedView.h"

#include <functional>

namespace vantro {

class TextLabel;
class VantroCompactPrimaryButton;

// Stands in for the onboarding screen until that screen is plugged into the root view: the
// step's title, detail and card button (which performs the step's action), so every step can
// still be passed.
class OnboardingPlaceholderView final : public ThemedView {
    Q_OBJECT

public:
    OnboardingPlaceholderView(OnboardingPresentation presentation,
        std::function<void(OnboardingActionKind)> perform, QWidget* parent = nullptr);

    const OnboardingPresentation& presentation() const { return m_presentation; }
    void setPresentation(const OnboardingPresentation& presentation);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingPresentation m_presentation;
    std::function<void(OnboardingActionKind)> m_perform;
    TextLabel* m_title;
    TextLabel* m_detail;
    VantroCompactPrimaryButton* m_action;
};

} // namespace vantro
