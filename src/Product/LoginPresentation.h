#pragma once

#include <QString>

#include <optional>

namespace vantro {

// The look of the sign-in form.
enum class LoginVisualState {
    initial,
    phoneEntered,
    codeSent,
    credentialEntered,
    ready,
    invalidCredential,
    challengeExpired,
    challengeExhausted,
    verificationRetryLimited,
    sendCooldown,
    sendQuotaLimited,
    verificationLocked,
    sendUnavailable,
    serviceUnavailable,
};

// Where a sign-in toast is shown.
enum class LoginToastPlacement {
    topSMS, // a pill attached to the SMS code field, as wide as smsPillWidth
    bottomCompact, // a compact toast at the bottom of the form
};

// How the sign-in screen looks.
struct LoginPresentation {
    LoginVisualState visualState = LoginVisualState::initial;
    std::optional<QString> toastMessage;
    // Absent when there is no toast.
    std::optional<LoginToastPlacement> toastPlacement;
    // Points; only for a topSMS toast.
    std::optional<double> smsPillWidth;
    bool canVerify = false;

    friend bool operator==(const LoginPresentation&, const LoginPresentation&) = default;
};

} // namespace vantro
