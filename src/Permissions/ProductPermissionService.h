#pragma once

#include "Domain/ProductShortcut.h"
#include "Permissions/ProductPermissionServing.h"

#include <functional>
#include <memory>

namespace vantro {

class SystemPermissions;
class VoiceTestCompletionStoring;

// Reads the four prerequisites of dictation from the system and the voice-test store, asks
// for the two permissions and opens their settings. Every snapshot is built after the
// call's own work from fresh readings, each reader called once: microphone, accessibility
// (with whether the session can offer it at all), the shortcut (can the current shortcut
// be registered), the voice test. Keeps no state of its own. Main thread.
class ProductPermissionService final : public ProductPermissionServing {
public:
    // `currentShortcut` names the shortcut whose registration counts; by default Fn.
    ProductPermissionService(std::shared_ptr<VoiceTestCompletionStoring> voiceTestCompletionStore,
        std::shared_ptr<SystemPermissions> system, std::function<ProductShortcut()> currentShortcut = {});

    QCoro::Task<ProductPermissionSnapshot> snapshot() override;
    QCoro::Task<ProductPermissionSnapshot> requestMicrophone() override;
    QCoro::Task<ProductPermissionSnapshot> requestAccessibility() override;
    QCoro::Task<ProductPermissionSnapshot> completeVoiceTest() override;
    QCoro::Task<bool> openSystemSettings(ProductPermissionKind kind) override;

private:
    const std::shared_ptr<VoiceTestCompletionStoring> m_voiceTestCompletionStore;
    const std::shared_ptr<SystemPermissions> m_system;
    const std::function<ProductShortcut()> m_currentShortcut;
};

} // namespace vantro
