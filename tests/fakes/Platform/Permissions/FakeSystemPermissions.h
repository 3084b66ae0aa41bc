#pragma once

#include "Platform/Permissions/SystemPermissions.h"

#include <functional>
#include <vector>

namespace vantro {

// Permissions whose answers are plain fields: for tests and for the runtime that runs
// without a service configuration. Every call is counted.
class FakeSystemPermissions final : public SystemPermissions {
public:
    QCoro::Task<bool> microphoneAuthorized() override;
    QCoro::Task<bool> requestMicrophone() override;
    QCoro::Task<AccessibilityReading> accessibility() override;
    QCoro::Task<> requestAccessibility() override;
    bool shortcutUsable(const ProductShortcut& shortcut) override;
    bool openSettings(ProductPermissionKind kind) override;

    bool microphone = false;
    AccessibilityReading accessibilityReading;
    bool shortcut = false;
    // What a request changes (for example, the user allows it): run after the request is
    // counted, before the request returns.
    std::function<void()> onRequestMicrophone;
    std::function<void()> onRequestAccessibility;

    int microphoneReads = 0;
    int accessibilityReads = 0;
    int shortcutReads = 0;
    int microphoneRequests = 0;
    int accessibilityRequests = 0;
    std::vector<ProductShortcut> shortcutsAsked;
    std::vector<ProductPermissionKind> settingsOpened;
    // Whether the desktop has a settings panel: without one nothing opens.
    bool settingsPanelExists = true;
};

} // namespace vantro
