/*
 * Answers permission questions from fields a test sets, noting the calls as they come.
 */
#include "Platform/Permissions/FakeSystemPermissions.h"

namespace vantro {

QCoro::Task<bool> FakeSystemPermissions::microphoneAuthorized()
{
    ++microphoneReads;
    co_return microphone;
}

QCoro::Task<bool> FakeSystemPermissions::requestMicrophone()
{
    ++microphoneRequests;
    if (onRequestMicrophone)
        onRequestMicrophone();
    // Read after the hook, so a hook that sets `microphone` to true makes this same request answer
    // true.
    co_return microphone;
}

QCoro::Task<AccessibilityReading> FakeSystemPermissions::accessibility()
{
    ++accessibilityReads;
    // Returning a local copy leaves the field intact for the next read.
    AccessibilityReading reading = accessibilityReading;
    co_return reading;
}

QCoro::Task<> FakeSystemPermissions::requestAccessibility()
{
    ++accessibilityRequests;
    if (onRequestAccessibility)
        onRequestAccessibility();
    co_return;
}

bool FakeSystemPermissions::shortcutUsable(const ProductShortcut& asked)
{
    ++shortcutReads;
    shortcutsAsked.push_back(asked);
    return shortcut;
}

bool FakeSystemPermissions::openSettings(ProductPermissionKind kind)
{
    // Without a panel the kind is not recorded, so `settingsOpened` holds only successful
    // openings.
    if (settingsPanelExists)
        settingsOpened.push_back(kind);
    return settingsPanelExists;
}

} // namespace vantro
