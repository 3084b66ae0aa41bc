#pragma once

#include "Domain/ProductPermissionKind.h"

namespace vantro {

// What the primary button of an onboarding step does.
class OnboardingActionKind {
public:
    enum class Kind {
        request, // payload: permission; ask the system for it
        openSettings, // payload: permission; open its settings panel
        acceptCloudDisclosure,
        calibrateMicrophone,
        voiceTest, // start or stop the trial dictation, as the shortcut does
        skipVoiceTest,
        completeOnboarding,
        // Opens the shortcut editor (the host's): the shortcut is what cannot be used.
        chooseShortcut,
    };

    static OnboardingActionKind request(ProductPermissionKind permission)
    {
        return OnboardingActionKind(Kind::request, permission);
    }
    static OnboardingActionKind openSettings(ProductPermissionKind permission)
    {
        return OnboardingActionKind(Kind::openSettings, permission);
    }
    static OnboardingActionKind acceptCloudDisclosure()
    {
        return OnboardingActionKind(Kind::acceptCloudDisclosure);
    }
    static OnboardingActionKind calibrateMicrophone()
    {
        return OnboardingActionKind(Kind::calibrateMicrophone);
    }
    static OnboardingActionKind voiceTest() { return OnboardingActionKind(Kind::voiceTest); }
    static OnboardingActionKind skipVoiceTest() { return OnboardingActionKind(Kind::skipVoiceTest); }
    static OnboardingActionKind completeOnboarding()
    {
        return OnboardingActionKind(Kind::completeOnboarding);
    }

    static OnboardingActionKind chooseShortcut() { return OnboardingActionKind(Kind::chooseShortcut); }

    Kind kind() const { return m_kind; }
    // The payload of request and openSettings (microphone otherwise).
    ProductPermissionKind permission() const { return m_permission; }

    friend bool operator==(const OnboardingActionKind&, const OnboardingActionKind&) = default;

private:
    explicit OnboardingActionKind(
        Kind kind, ProductPermissionKind permission = ProductPermissionKind::microphone)
        : m_kind(kind)
        , m_permission(permission)
    {
    }

    Kind m_kind;
    ProductPermissionKind m_permission;
};

} // namespace vantro
