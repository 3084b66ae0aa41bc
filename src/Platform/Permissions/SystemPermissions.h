#pragma once

#include "Domain/ProductPermissionKind.h"
#include "Domain/ProductShortcut.h"

#include <QCoro/QCoroTask>

namespace vantro {

// What the desktop session offers for accessibility.
struct AccessibilityReading {
    // Other applications can be read and keys synthesised: an X11 session with XTest and an
    // enabled accessibility bus that answers.
    bool trusted = false;
    // False when no grant can help: the application does not run on an X11 display (a
    // Wayland session without an X server).
    bool sessionSupported = true;

    friend bool operator==(const AccessibilityReading&, const AccessibilityReading&) = default;
};

// The operating system's side of the permissions dictation needs. Linux has no
// per-application grants for them, so each is read as "the facility is there and works":
// the microphone as a default input that opens, accessibility as an X11 session with XTest
// and an enabled accessibility bus, the shortcut as a registration that can succeed.
// Main thread.
class SystemPermissions {
public:
    virtual ~SystemPermissions() = default;

    // A default input exists and opens. Cheap when the same input was already tried.
    virtual QCoro::Task<bool> microphoneAuthorized() = 0;
    // Opens the default input once now (what asking for access amounts to here) and
    // answers whether it opened.
    virtual QCoro::Task<bool> requestMicrophone() = 0;

    virtual QCoro::Task<AccessibilityReading> accessibility() = 0;
    // Turns the accessibility bus on, so applications expose their text fields.
    virtual QCoro::Task<> requestAccessibility() = 0;

    // The shortcut can be registered: an X11 display for a key combination, a readable
    // keyboard device that reports the Fn key for Fn.
    virtual bool shortcutUsable(const ProductShortcut& shortcut) = 0;

    // Starts the desktop's settings panel for the permission when the desktop has one;
    // otherwise does nothing. Answers whether a panel was started (not whether the user
    // changed anything there). Never waits for the panel.
    virtual bool openSettings(ProductPermissionKind kind) = 0;
};

} // namespace vantro
