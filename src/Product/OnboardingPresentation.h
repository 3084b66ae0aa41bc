#pragma once

#include "Product/OnboardingActionKind.h"
#include "Product/ProductOnboardingStep.h"

#include <QList>
#include <QString>

namespace vantro {

enum class OnboardingSpineState {
    complete,
    current,
    upcoming,
};

// One item of the onboarding progress spine.
struct OnboardingSpineItem {
    QString title;
    OnboardingSpineState state = OnboardingSpineState::upcoming;

    friend bool operator==(const OnboardingSpineItem&, const OnboardingSpineItem&) = default;
};

// The content of one onboarding step.
struct OnboardingPresentation {
    ProductOnboardingStep step = ProductOnboardingStep::microphone;
    QString status; // the step counter line
    QString title;
    QString detail;
    QString cardTitle;
    QString cardDetail;
    QString primaryAction;
    QString footnote;
    OnboardingActionKind actionKind = OnboardingActionKind::request(ProductPermissionKind::microphone);
    // The configured dictation shortcut's display name, shown on the keycap of the voice-test
    // and get-started cards.
    QString shortcutDisplayName;
    // Four items: microphone, accessibility, voice test, get started.
    QList<OnboardingSpineItem> spine;

    friend bool operator==(const OnboardingPresentation&, const OnboardingPresentation&) = default;
};

} // namespace vantro
