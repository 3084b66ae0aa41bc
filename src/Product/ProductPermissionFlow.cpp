#include "Product/ProductPermissionFlow.h"

#include "Audio/MicrophoneCalibrationServing.h"
#include "Permissions/ProductPermissionServing.h"
#include "Product/ProductDependencies.h"
#include "Product/ProductDictationFlow.h"
#include "Product/ProductFlowState.h"
#include "Product/ProductPresentation.h"

namespace vantro {
namespace {

// The permissions a repair can ask for, one bit each: microphone 1, accessibility 2,
// shortcut 4.
unsigned missingPermissionBits(const ProductPermissionSnapshot& snapshot)
{
    return (snapshot.microphone == ProductSetupState::needsSetup ? 1U : 0U)
        | (snapshot.accessibility == ProductSetupState::needsSetup ? 2U : 0U)
        | (snapshot.hotkey == ProductSetupState::needsSetup ? 4U : 0U);
}

} // namespace

ProductPermissionFlow::ProductPermissionFlow(const ProductDependencies& dependencies, ProductFlowState& state)
    : m_d(dependencies)
    , m_state(state)
{
}

QCoro::Task<> ProductPermissionFlow::readCalibrationIfMicrophoneReady()
{
    if (m_state.permissionSnapshot().microphone != ProductSetupState::ready)
        co_return;
    QCoro::Task<MicrophoneCalibrationPhase> status = m_d.microphoneCalibration->status();
    m_state.setMicrophoneCalibrationPhase(co_await status);
}

bool ProductPermissionFlow::repairNeeded() const
{
    return ProductPresentation::permissionRepair(m_state.permissionSnapshot(), m_state.language()).has_value();
}

QCoro::Task<> ProductPermissionFlow::requestMicrophone()
{
    if (!m_state.cloudDisclosureAccepted)
        co_return;
    QCoro::Task<ProductPermissionSnapshot> request = m_d.permissions->requestMicrophone();
    m_state.setPermissionSnapshot(co_await request);
    QCoro::Task<> calibration = readCalibrationIfMicrophoneReady();
    co_await calibration;
    if (m_state.cloudDisclosureAccepted)
        m_state.advancePastPermissions();
}

QCoro::Task<> ProductPermissionFlow::openSettingsIfStillMissing(ProductPermissionKind kind, bool shortcutCounts)
{
    const bool microphone = kind == ProductPermissionKind::microphone;
    const auto permissionOff = [this, microphone] {
        const ProductPermissionSnapshot& snapshot = m_state.permissionSnapshot();
        return (microphone ? snapshot.microphone : snapshot.accessibility) == ProductSetupState::needsSetup;
    };
    const bool shortcutOff = m_state.permissionSnapshot().hotkey == ProductSetupState::needsSetup;
    if (!permissionOff() && !(shortcutCounts && !microphone && shortcutOff))
        co_return;
    QCoro::Task<bool> open = openSystemSettings(kind);
    const bool opened = co_await open;
    // A permission on by now (read meanwhile, or on all along while only the shortcut was
    // missing) needs no words about its panel.
    if (!permissionOff())
        co_return;
    if (microphone)
        m_state.setMicrophoneSettingsUnavailable(!opened);
    else
        m_state.setAccessibilitySettingsUnavailable(!opened);
}

QCoro::Task<> ProductPermissionFlow::requestAccessibility()
{
    if (!m_state.cloudDisclosureAccepted)
        co_return;
    QCoro::Task<ProductPermissionSnapshot> request = m_d.permissions->requestAccessibility();
    m_state.setPermissionSnapshot(co_await request);
    m_state.advancePastPermissions();
}

QCoro::Task<bool> ProductPermissionFlow::openSystemSettings(ProductPermissionKind kind)
{
    return m_d.permissions->openSystemSettings(kind);
}

QCoro::Task<> ProductPermissionFlow::repairPermission(ProductPermissionKind kind)
{
    if (m_state.phase().kind() != ProductPhase::Kind::ready)
        co_return;
    if (kind == ProductPermissionKind::accessibility) {
        QCoro::Task<> request = requestAccessibility();
        co_await request;
    } else {
        QCoro::Task<> request = requestMicrophone();
        co_await request;
    }
    // The sheet then says what to do where the desktop had no settings panel to open.
    // The sheet stands for the shortcut too, which accessibility's settings may bring back.
    QCoro::Task<> open = openSettingsIfStillMissing(kind, true);
    co_await open;
    if (!repairNeeded())
        m_state.setPermissionRepairPresented(false);
}

void ProductPermissionFlow::presentPermissionRepair()
{
    if (m_state.phase().kind() == ProductPhase::Kind::ready && repairNeeded())
        m_state.setPermissionRepairPresented(true);
}

QCoro::Task<> ProductPermissionFlow::refreshPermissions()
{
    QCoro::Task<ProductPermissionSnapshot> read = m_d.permissions->snapshot();
    m_state.setPermissionSnapshot(co_await read);
    QCoro::Task<> calibration = readCalibrationIfMicrophoneReady();
    co_await calibration;
    if (m_state.cloudDisclosureAccepted)
        m_state.advancePastPermissions();
    // A dictation does not go on once what it rests on is gone: the microphone, or the
    // accessibility and shortcut without which the monitor is disarmed.
    const ProductPhase::Kind phase = m_state.phase().kind();
    if ((phase == ProductPhase::Kind::ready || phase == ProductPhase::Kind::onboarding)
        && !m_state.permissionSnapshot().allowsDictation()) {
        QCoro::Task<> stop = ProductDictationFlow::stopIfUnderWay(*m_d.dictation, m_state);
        co_await stop;
    }
    const bool needed = repairNeeded();
    // The sheet rises by itself only when a repair newly appears or another permission goes
    // missing: the poll refreshes every 0.75 s, and raising it each time would reopen a sheet
    // the user has just cancelled. presentPermissionRepair() reopens it on request.
    const unsigned missing = missingPermissionBits(m_state.permissionSnapshot());
    const bool missingChanged = missing != m_state.missingPermissionsSeen;
    m_state.missingPermissionsSeen = missing;
    if (m_state.phase().kind() == ProductPhase::Kind::ready && needed) {
        if (missingChanged && !m_state.isPermissionRepairPresented())
            m_state.setPermissionRepairPresented(true);
        co_return;
    }
    if (!needed && m_state.isPermissionRepairPresented())
        m_state.setPermissionRepairPresented(false);
}

} // namespace vantro
