#pragma once

#include <QString>

namespace vantro {

// The content of the session-interruption screen.
struct SessionInterruptionPresentation {
    QString title;
    QString detail;
    // Label of the button that leads back to sign-in.
    QString action;
    // The session was ended because the account signed in on another device.
    bool deviceConflict = false;

    friend bool operator==(const SessionInterruptionPresentation&, const SessionInterruptionPresentation&)
        = default;
};

} // namespace vantro
