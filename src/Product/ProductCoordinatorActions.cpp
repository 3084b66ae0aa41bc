// What the onboarding screen, the ready surface, the repair sheet, the result-fallback
// window and the shortcut ask of the coordinator.
#include "Audio/MicrophoneCalibrationServing.h"
#include "Authentication/ProductSessionManaging.h"
#include "Permissions/ProductPermissionServing.h"
#include "Product/AuthenticationFailureMessage.h"
#include "Product/CloudDisclosureAcceptanceStoring.h"
#include "Product/MicrophoneCalibrationMessage.h"
#include "Product/OnboardingCompletionStoring.h"
#include "Product/ProductCoordinator.h"
#include "Product/ProductDictationControlling.h"
#include "Product/ProductPresentation.h"
#include "Support/Attempt.h"
#include "Support/CancellationError.h"

#include <QPointer>

namespace vantro {

namespace {

// The permissions a repair can ask for, one bit each: microphone 1, accessibility 2,
// shortcut 4.
unsigned missingPermissionBits(const ProductPermissionSnapshot& snapshot)
{
    // A state of needsSetup sets its bit and any other state leaves it clear, so a missing
    // microphone together with a missing shortcut gives 1 | 4 = 5. refreshPermissions compares
    // this number with the one before, which also reveals one permission being granted while
    // another goes missing.
    return (snapshot.microphone == ProductSetupState::needsSetup ? 1U : 0U)
        | (snapshot.accessibility == ProductSetupState::needsSetup ? 2U : 0U)
        | (snapshot.hotkey == ProductSetupState::needsSetup ? 4U : 0U);
}

} // namespace

// Hands an onboarding action to the method that carries it out and waits for it. Those methods
// check the step or the disclosure themselves, so an action that arrives late for its step is
// dropped there; the permission request is the case with logic of its own.
QCoro::Task<> ProductCoordinator::performOnboardingAction(OnboardingActionKind kind)
{
    switch (kind.kind()) {
    case OnboardingActionKind::Kind::request:
        if (kind.permission() == ProductPermissionKind::microphone) {
            QCoro::Task<> request = requestMicrophone();
            co_await request;
            // requestMicrophone returns nothing and leaves its outcome in the snapshot, so the
            // snapshot is read after the await. If the disclosure is not accepted, it returns at
            // once and this test sees the state as it was before.
            if (m_permissionSnapshot.microphone == ProductSetupState::needsSetup) {
                QCoro::Task<bool> open
                    = m_d.permissions->openSystemSettings(ProductPermissionKind::microphone);
                co_await open;
            }
        } else if (m_cloudDisclosureAccepted) {
            // Turns the accessibility bus on, as the desktop's own switch does; only when that
            // was not enough does the desktop's settings panel open, and where there is none
            // the step says what to do.
            QCoro::Task<ProductPermissionSnapshot> request = m_d.permissions->requestAccessibility();
            setPermissionSnapshot(co_await request);
            advancePastPermissions();
            if (m_permissionSnapshot.accessibility == ProductSetupState::needsSetup) {
                QCoro::Task<bool> open
                    = m_d.permissions->openSystemSettings(ProductPermissionKind::accessibility);
                const bool opened = co_await open;
                // The snapshot may have been replaced while the panel was opening, so it is tested
                // again. The flag is written and published only on a change: flag false and opened
                // true compares false with false and does nothing, while opened false turns the
                // flag true and publishes.
                if (m_permissionSnapshot.accessibility == ProductSetupState::needsSetup
                    && m_accessibilitySettingsUnavailable != !opened) {
                    m_accessibilitySettingsUnavailable = !opened;
                    publish();
                }
            }
        }
        co_return;
    case OnboardingActionKind::Kind::openSettings: {
        QCoro::Task<bool> open = m_d.permissions->openSystemSettings(kind.permission());
        co_await open;
        co_return;
    }
    case OnboardingActionKind::Kind::chooseShortcut:
        // The host opens the shortcut editor; the flow moves on once the new shortcut is usable.
        co_return;
    case OnboardingActionKind::Kind::acceptCloudDisclosure: {
        QCoro::Task<> accept = acceptCloudDisclosure();
        co_await accept;
        co_return;
    }
    case OnboardingActionKind::Kind::calibrateMicrophone: {
        QCoro::Task<> calibrate = calibrateMicrophone();
        co_await calibrate;
        co_return;
    }
    // Takes the same route as any other press; toggleDictation picks the voice test by looking at
    // the onboarding step.
    case OnboardingActionKind::Kind::voiceTest: {
        QCoro::Task<> toggle = toggleDictation();
        co_await toggle;
        co_return;
    }
    // Skipping and finishing share one path: finishVoiceTest cancels a test that is still running
    // and records the step as complete.
    case OnboardingActionKind::Kind::skipVoiceTest: {
        QCoro::Task<> finish = finishVoiceTest();
        co_await finish;
        co_return;
    }
    case OnboardingActionKind::Kind::completeOnboarding: {
        QCoro::Task<> complete = completeOnboarding();
        co_await complete;
        co_return;
    }
    }
}

// Installs the pending session and records the acceptance after that, so a failed or cancelled
// installation leaves no record in the store. Outside the disclosure step, or with no pending
// session, it does nothing.
QCoro::Task<> ProductCoordinator::acceptCloudDisclosure()
{
    if (!m_phase.isOnboarding(ProductOnboardingStep::cloudDisclosure) || !m_form.pendingSession())
        co_return;
    setFormMessage(std::nullopt);
    // Works on a copy, so the installation does not depend on the pending session staying in the
    // form while the coroutine is suspended.
    const AuthenticatedSession session = *m_form.pendingSession();
    QCoro::Task<Attempt<void>> installing = attempt(finishAuthenticationInstallation(session));
    const Attempt<void> installed = co_await std::move(installing);
    // Cancellation is tested before failure and rethrown, so it reaches the caller as a
    // cancellation and does not turn into an error message on the form.
    if (installed.cancelled())
        installed.rethrow();
    if (installed.failed()) {
        // The session stays pending and the phase stays, so the user may accept again.
        setFormMessage(AuthenticationFailureMessage::forFailure(installed.error()));
        co_return;
    }
    // The store is optional. Without one the acceptance is held only in m_cloudDisclosureAccepted,
    // which the installation sets.
    if (m_d.cloudDisclosureStore)
        m_d.cloudDisclosureStore->markAccepted();
}

// Shared by onboarding and the repair. It replaces the whole snapshot with the service's answer,
// and callers read m_permissionSnapshot.microphone afterwards to learn the result. Until the
// disclosure is accepted the service is not asked at all.
QCoro::Task<> ProductCoordinator::requestMicrophone()
{
    if (!m_cloudDisclosureAccepted)
        co_return;
    QCoro::Task<ProductPermissionSnapshot> request = m_d.permissions->requestMicrophone();
    setPermissionSnapshot(co_await request);
    if (m_permissionSnapshot.microphone == ProductSetupState::ready) {
        QCoro::Task<MicrophoneCalibrationPhase> status = m_d.microphoneCalibration->status();
        setMicrophoneCalibrationPhase(co_await status);
    }
    // The awaits above let other code run, so the disclosure is tested again instead of relying on
    // the check at the top.
    if (m_cloudDisclosureAccepted)
        advancePastPermissions();
}

// Runs one calibration and passes its progress to the coordinator. Success re-reads the state and
// lets the flow move on, a failure leaves a message on the form, and a cancellation goes on to the
// caller. It needs the accepted disclosure and a microphone that is ready.
QCoro::Task<> ProductCoordinator::calibrateMicrophone()
{
    if (!m_cloudDisclosureAccepted || m_permissionSnapshot.microphone != ProductSetupState::ready)
        co_return;
    setFormMessage(std::nullopt);
    // A QPointer turns null when its object is destroyed. The progress callback and the failure
    // handlers can run after a suspension, and through it they find out whether there is still a
    // coordinator to write to.
    QPointer<ProductCoordinator> self(this);
    try {
        QCoro::Task<VantroDistanceGateProfile> calibrate
            = m_d.microphoneCalibration->calibrate([self](MicrophoneCalibrationPhase phase) -> QCoro::Task<> {
                  if (self)
                      self->setMicrophoneCalibrationPhase(phase);
                  co_return;
              });
        co_await calibrate;
    } catch (const MicrophoneCalibrationFailure& failure) {
        if (!self)
            co_return;
        setMicrophoneCalibrationPhase(MicrophoneCalibrationPhase::failed(failure.code()));
        setFormMessage(MicrophoneCalibrationMessage::forFailure(failure.code()));
        co_return;
    } catch (const CancellationError&) {
        // This handler must stand before the catch-all, because handlers are tried in order:
        // otherwise a cancellation would be swallowed and shown as an unfinished calibration.
        throw;
    } catch (...) {
        // An error of another type carries no calibration code, so the phase stays as last
        // reported and a general message is shown.
        if (self)
            setFormMessage(ProductMessage { QStringLiteral("麦克风校准未完成，请重试"),
                QStringLiteral("Microphone calibration didn't finish. Please try again.") });
        co_return;
    }
    // The closing phase is read from the service, not taken from the last progress call, and the
    // profile that calibrate returns is not used here.
    QCoro::Task<MicrophoneCalibrationPhase> status = m_d.microphoneCalibration->status();
    setMicrophoneCalibrationPhase(co_await status);
    advancePastPermissions();
}

// Takes no measurement itself. It discards the current profile, reads the calibration state that
// results, and leaves the next step to advancePastPermissions.
QCoro::Task<> ProductCoordinator::recalibrateMicrophone()
{
    if (m_phase.kind() != ProductPhase::Kind::ready)
        co_return;
    QCoro::Task<> invalidate = m_d.microphoneCalibration->invalidateCurrentProfile();
    co_await invalidate;
    QCoro::Task<MicrophoneCalibrationPhase> status = m_d.microphoneCalibration->status();
    setMicrophoneCalibrationPhase(co_await status);
    if (m_cloudDisclosureAccepted)
        advancePastPermissions();
}

// Asks for one permission again from the ready surface and opens the system settings if that was
// not enough. Every kind other than accessibility takes the microphone path.
QCoro::Task<> ProductCoordinator::repairPermission(ProductPermissionKind kind)
{
    if (m_phase.kind() != ProductPhase::Kind::ready)
        co_return;
    if (kind == ProductPermissionKind::accessibility) {
        if (m_cloudDisclosureAccepted) {
            QCoro::Task<ProductPermissionSnapshot> request = m_d.permissions->requestAccessibility();
            setPermissionSnapshot(co_await request);
            advancePastPermissions();
        }
        // The shortcut counts here too: with accessibility ready and the shortcut not, the
        // accessibility panel still opens. The test is for anything but ready, which is wider than
        // the needsSetup test of the microphone path.
        if (m_permissionSnapshot.accessibility != ProductSetupState::ready
            || m_permissionSnapshot.hotkey != ProductSetupState::ready) {
            QCoro::Task<bool> open
                = m_d.permissions->openSystemSettings(ProductPermissionKind::accessibility);
            co_await open;
        }
    } else {
        QCoro::Task<> request = requestMicrophone();
        co_await request;
        if (m_permissionSnapshot.microphone == ProductSetupState::needsSetup) {
            QCoro::Task<bool> open = m_d.permissions->openSystemSettings(ProductPermissionKind::microphone);
            co_await open;
        }
    }
    // The snapshot is not read again once a settings panel has opened, so a grant given there is
    // picked up by a later refreshPermissions, which can close the sheet as well.
    if (!ProductPresentation::permissionRepair(m_permissionSnapshot, m_language))
        setPermissionRepairPresented(false);
}

// Does not look at m_missingPermissionsSeen, which is why it can raise a sheet the user has closed
// while refreshPermissions leaves it down. Outside the ready phase, or with nothing to repair, it
// has no effect.
void ProductCoordinator::presentPermissionRepair()
{
    if (m_phase.kind() == ProductPhase::Kind::ready
        && ProductPresentation::permissionRepair(m_permissionSnapshot, m_language))
        setPermissionRepairPresented(true);
}

// Reads the permissions, lets the flow react, stops a dictation that has lost its footing and
// settles the repair sheet last. The order matters: advancePastPermissions may change the phase
// that the later steps test.
QCoro::Task<> ProductCoordinator::refreshPermissions()
{
    QCoro::Task<ProductPermissionSnapshot> read = m_d.permissions->snapshot();
    setPermissionSnapshot(co_await read);
    if (m_permissionSnapshot.microphone == ProductSetupState::ready) {
        QCoro::Task<MicrophoneCalibrationPhase> status = m_d.microphoneCalibration->status();
        setMicrophoneCalibrationPhase(co_await status);
    }
    if (m_cloudDisclosureAccepted)
        advancePastPermissions();
    // A dictation does not go on once what it rests on is gone: the microphone, or the
    // accessibility and shortcut without which the monitor is disarmed.
    const bool dictationPhase
        = m_phase.kind() == ProductPhase::Kind::ready || m_phase.kind() == ProductPhase::Kind::onboarding;
    if (dictationPhase && !m_permissionSnapshot.allowsDictation() && engineIsActive()) {
        QCoro::Task<bool> cancel = m_d.dictation->cancel();
        co_await cancel;
        publish();
    }
    const bool repairNeeded
        = ProductPresentation::permissionRepair(m_permissionSnapshot, m_language).has_value();
    // The sheet rises by itself only when a repair newly appears or another permission goes
    // missing: the poll refreshes every 0.75 s, and raising it each time would reopen a sheet
    // the user has just cancelled. presentPermissionRepair() reopens it on request.
    const unsigned missing = missingPermissionBits(m_permissionSnapshot);
    // Equality is all that counts: 1 followed by 1 is no change, while 1 followed by 4 or 5 is
    // one, and so is 5 followed by 1. The mask is stored on every refresh that gets this far,
    // whatever the phase and whether or not the sheet is up.
    const bool missingChanged = missing != m_missingPermissionsSeen;
    m_missingPermissionsSeen = missing;
    if (m_phase.kind() == ProductPhase::Kind::ready && repairNeeded) {
        if (missingChanged && !m_isPermissionRepairPresented)
            setPermissionRepairPresented(true);
        co_return;
    }
    // Outside the ready phase with a repair still needed, neither branch applies and the sheet
    // keeps its state.
    if (!repairNeeded && m_isPermissionRepairPresented)
        setPermissionRepairPresented(false);
}

// A press while listening means stop, so it passes even when new dictations are not allowed.
bool ProductCoordinator::gateAllowsPress() const
{
    return m_d.allowsNewDictation() || m_d.dictation->state().kind() == DictationState::Kind::listening;
}

// Answers one press. While listening it stops; otherwise it starts a voice test in the voice test
// step or a dictation in the ready phase, each after a fresh look at the permissions. In other
// phases the press has no effect.
QCoro::Task<> ProductCoordinator::toggleDictation()
{
    // A press while listening always stops the dictation, whatever the gates say.
    if (m_d.dictation->state().kind() == DictationState::Kind::listening) {
        if (m_phase.isOnboarding(ProductOnboardingStep::voiceTest)) {
            QCoro::Task<> stop = m_d.dictation->toggleVoiceTest();
            co_await stop;
        } else {
            QCoro::Task<> stop = m_d.dictation->toggle();
            co_await stop;
        }
        publish();
        co_return;
    }
    if (!gateAllowsPress())
        co_return;
    if (m_phase.isOnboarding(ProductOnboardingStep::voiceTest)) {
        QCoro::Task<ProductPermissionSnapshot> read = m_d.permissions->snapshot();
        setPermissionSnapshot(co_await read);
        // Reading the permissions suspends this coroutine and the gate may close in that time, so
        // it is asked again before anything starts.
        if (!gateAllowsPress())
            co_return;
        if (m_permissionSnapshot.allowsDictation()) {
            QCoro::Task<> test = m_d.dictation->toggleVoiceTest();
            co_await test;
            publish();
        } else {
            // A permission has gone missing since this step was reached, so no test starts and the
            // flow is evaluated again.
            advancePastPermissions();
        }
        co_return;
    }
    if (m_phase.kind() == ProductPhase::Kind::ready) {
        QCoro::Task<> refresh = refreshPermissions();
        co_await refresh;
        // refreshPermissions suspends and can change the phase itself, so both the gate and the
        // phase are tested again before the microphone is put to use.
        if (!gateAllowsPress() || m_phase.kind() != ProductPhase::Kind::ready)
            co_return;
        if (m_permissionSnapshot.allowsDictation()) {
            QCoro::Task<> toggle = m_d.dictation->toggle();
            co_await toggle;
            publish();
        } else {
            // A press is always answered: the refresh leaves a sheet the user dismissed
            // closed (it must not reopen on every poll), but the press asks for it.
            presentPermissionRepair();
        }
    }
}

// Ends the activity with cancel(), without regard to the phase or the gates that toggleDictation
// consults. If the engine is not active, nothing is published.
QCoro::Task<> ProductCoordinator::stopActiveDictation()
{
    if (!engineIsActive())
        co_return;
    QCoro::Task<bool> cancel = m_d.dictation->cancel();
    co_await cancel;
    publish();
}

// Closes the voice test step in a fixed order: cancel what is running, save the completion, clear
// the result, change the phase. A failed save stops the sequence before the last two.
QCoro::Task<> ProductCoordinator::finishVoiceTest()
{
    if (!m_phase.isOnboarding(ProductOnboardingStep::voiceTest))
        co_return;
    if (engineIsActive()) {
        QCoro::Task<bool> cancel = m_d.dictation->cancel();
        co_await cancel;
        publish();
    }
    setFormMessage(std::nullopt);
    QCoro::Task<ProductPermissionSnapshot> complete = m_d.permissions->completeVoiceTest();
    setPermissionSnapshot(co_await complete);
    // A failed save shows up in the returned snapshot, where the voice test still needs setup. The
    // step and the test result are then kept, so the user can try again from the same screen.
    if (m_permissionSnapshot.voiceTest == ProductSetupState::needsSetup) {
        setFormMessage(ProductMessage { QStringLiteral("无法保存语音测试设置，请稍后重试"),
            QStringLiteral("We couldn't save the voice test. Please try again.") });
        co_return;
    }
    m_d.dictation->clearVoiceTestResult();
    publish();
    setPhase(ProductPhase::onboarding(ProductOnboardingStep::getStarted));
}

QCoro::Task<> ProductCoordinator::completeOnboarding()
{
    // m_isCompletingOnboarding turns away a second press while the first is still waiting for the
    // account identity.
    if (!m_phase.isOnboarding(ProductOnboardingStep::getStarted) || !m_account || m_isCompletingOnboarding
        || m_isEndingSession)
        co_return;
    m_isCompletingOnboarding = true;
    // The generation goes up when a session is installed. If it differs after the await, the
    // account may be another one, and the completion must not be recorded for it.
    const std::uint64_t generation = m_accountGeneration;
    QCoro::Task<bool> resolve = resolveAccountIdentityIfNeeded();
    const bool resolved = co_await resolve;
    if (resolved && m_accountGeneration == generation
        && m_phase.isOnboarding(ProductOnboardingStep::getStarted) && m_account) {
        // The store is written first and the field follows on success, so the flow does not move
        // on with a completion that was not saved.
        if (m_d.onboardingCompletionStore->markCompleted(*m_account)) {
            m_onboardingCompleted = true;
            advancePastPermissions();
        } else {
            setFormMessage(ProductMessage { QStringLiteral("无法保存引导完成状态，请稍后重试"),
                QStringLiteral("We couldn't save onboarding completion. Please try again.") });
        }
    }
    if (m_accountGeneration == generation)
        m_isCompletingOnboarding = false;
}

// Reports whether the dictation wrote the text. False can also mean that the phase was not ready
// and nothing was tried.
QCoro::Task<bool> ProductCoordinator::retryInsertion()
{
    if (m_phase.kind() != ProductPhase::Kind::ready)
        co_return false;
    QCoro::Task<bool> retry = m_d.dictation->retryInsertion();
    const bool written = co_await retry;
    publish();
    co_return written;
}

} // namespace vantro
