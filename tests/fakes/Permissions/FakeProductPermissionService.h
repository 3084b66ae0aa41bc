#pragma once

#include "Permissions/ProductPermissionServing.h"

#include <functional>
#include <vector>

namespace vantro::test {

// A permission service over a snapshot the test sets. Requests run their hook (the user's
// answer) and then return the snapshot; completing the voice test sets it ready unless
// `voiceTestMarkSticks` is false.
class FakeProductPermissionService final : public ProductPermissionServing {
public:
    QCoro::Task<ProductPermissionSnapshot> snapshot() override;
    QCoro::Task<ProductPermissionSnapshot> requestMicrophone() override;
    QCoro::Task<ProductPermissionSnapshot> requestAccessibility() override;
    QCoro::Task<ProductPermissionSnapshot> completeVoiceTest() override;
    QCoro::Task<bool> openSystemSettings(ProductPermissionKind kind) override;

    ProductPermissionSnapshot current { ProductSetupState::ready, ProductSetupState::ready,
        ProductSetupState::ready, ProductSetupState::ready, true };
    std::function<void()> onRequestMicrophone;
    std::function<void()> onRequestAccessibility;
    bool voiceTestMarkSticks = true;
    // Whether the desktop has a settings panel to open.
    bool settingsPanelExists = true;

    int snapshotCount = 0;
    int microphoneRequests = 0;
    int accessibilityRequests = 0;
    int voiceTestCompletions = 0;
    std::vector<ProductPermissionKind> settingsOpened;
};

} // namespace vantro::test
