/*
 * Gathers the prerequisites of dictation into one snapshot by asking the system and the voice-test
 * store in turn. The requests and the voice-test completion first do their own work, then end in
 * snapshot(), so their callers see what the readers report afterwards and not what the request
 * itself answered. Opening the settings takes no snapshot.
 */
#include "Permissions/ProductPermissionService.h"

#include "Permissions/VoiceTestCompletionStoring.h"
#include "Platform/Permissions/SystemPermissions.h"

namespace vantro {
namespace {

ProductSetupState setup(bool ready)
{
    return ready ? ProductSetupState::ready : ProductSetupState::needsSetup;
}

} // namespace

ProductPermissionService::ProductPermissionService(
    std::shared_ptr<VoiceTestCompletionStoring> voiceTestCompletionStore,
    std::shared_ptr<SystemPermissions> system, std::function<ProductShortcut()> currentShortcut)
    : m_voiceTestCompletionStore(std::move(voiceTestCompletionStore))
    , m_system(std::move(system))
    , m_currentShortcut(std::move(currentShortcut))
{
}

QCoro::Task<ProductPermissionSnapshot> ProductPermissionService::snapshot()
{
    // The two awaits below can suspend, so the readings may come from slightly different moments.
    ProductPermissionSnapshot snapshot;
    QCoro::Task<bool> microphone = m_system->microphoneAuthorized();
    snapshot.microphone = setup(co_await microphone);
    QCoro::Task<AccessibilityReading> accessibilityTask = m_system->accessibility();
    const AccessibilityReading accessibility = co_await accessibilityTask;
    snapshot.accessibility = setup(accessibility.trusted);
    snapshot.accessibilitySessionSupported = accessibility.sessionSupported;
    // Asked anew for each snapshot, so a changed shortcut counts from the next one on; an empty
    // function means Fn.
    const ProductShortcut shortcut = m_currentShortcut ? m_currentShortcut() : ProductShortcut::defaultFn();
    snapshot.hotkey = setup(m_system->shortcutUsable(shortcut));
    snapshot.voiceTest = setup(m_voiceTestCompletionStore->isCompleted());
    co_return snapshot;
}

QCoro::Task<ProductPermissionSnapshot> ProductPermissionService::requestMicrophone()
{
    QCoro::Task<bool> request = m_system->requestMicrophone();
    // The answer is dropped, since the snapshot reads the authorization again.
    co_await request;
    QCoro::Task<ProductPermissionSnapshot> read = snapshot();
    co_return co_await read;
}

QCoro::Task<ProductPermissionSnapshot> ProductPermissionService::requestAccessibility()
{
    QCoro::Task<> request = m_system->requestAccessibility();
    co_await request;
    QCoro::Task<ProductPermissionSnapshot> read = snapshot();
    co_return co_await read;
}

QCoro::Task<ProductPermissionSnapshot> ProductPermissionService::completeVoiceTest()
{
    // A mark that was not stored shows up as needsSetup, because the snapshot asks the store
    // again.
    m_voiceTestCompletionStore->markCompleted();
    QCoro::Task<ProductPermissionSnapshot> read = snapshot();
    co_return co_await read;
}

QCoro::Task<bool> ProductPermissionService::openSystemSettings(ProductPermissionKind kind)
{
    co_return m_system->openSettings(kind);
}

} // namespace vantro
