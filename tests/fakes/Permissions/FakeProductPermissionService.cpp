/*
 * Counts snapshot reads and permission requests, lets a hook or flag alter `current`, and answers
 * with the snapshot as it then stands.
 */
#include "Permissions/FakeProductPermissionService.h"

namespace vantro::test {

QCoro::Task<ProductPermissionSnapshot> FakeProductPermissionService::snapshot()
{
    ++snapshotCount;
    // A local copy, since QCoro moves from an lvalue it is given and `current` must stay intact.
    ProductPermissionSnapshot value = current;
    co_return value;
}

QCoro::Task<ProductPermissionSnapshot> FakeProductPermissionService::requestMicrophone()
{
    ++microphoneRequests;
    // Run before `current` is read, so a change the hook makes is in the answer.
    if (onRequestMicrophone)
        onRequestMicrophone();
    ProductPermissionSnapshot value = current;
    co_return value;
}

QCoro::Task<ProductPermissionSnapshot> FakeProductPermissionService::requestAccessibility()
{
    ++accessibilityRequests;
    if (onRequestAccessibility)
        onRequestAccessibility();
    ProductPermissionSnapshot value = current;
    co_return value;
}

QCoro::Task<ProductPermissionSnapshot> FakeProductPermissionService::completeVoiceTest()
{
    ++voiceTestCompletions;
    if (voiceTestMarkSticks)
        current.voiceTest = ProductSetupState::ready;
    ProductPermissionSnapshot value = current;
    co_return value;
}

QCoro::Task<bool> FakeProductPermissionService::openSystemSettings(ProductPermissionKind kind)
{
    // Without a panel the request leaves no trace and answers false.
    if (settingsPanelExists)
        settingsOpened.push_back(kind);
    co_return settingsPanelExists;
}

} // namespace vantro::test
