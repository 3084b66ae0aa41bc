/*
 * Runs the user's onboarding actions. performOnboardingAction() picks the flow or local method for
 * an action and waits for it to finish. The disclosure, voice test and completion methods first
 * compare their step with the phase in the shared ProductFlowState, so an action that arrives
 * after its step has passed changes nothing. Other code may change that state during a co_await,
 * which is why values are copied before a wait or checked again after it. Failures end as a form
 * message, with the phase left where it is.
 */
#include "Product/ProductOnboardingFlow.h"
#include "Product/ProductPresentation.h"

#include "Permissions/ProductPermissionServing.h"
#include "Product/AuthenticationFailureMessage.h"
#include "Product/CloudDisclosureAcceptanceStoring.h"
#include "Product/MicrophoneCalibrationFlow.h"
#include "Product/OnboardingCompletionStoring.h"
#include "Product/ProductDependencies.h"
#include "Product/ProductDictationControlling.h"
#include "Product/ProductDictationFlow.h"
#include "Product/ProductFlowState.h"
#include "Product/ProductPermissionFlow.h"
#include "Product/ProductSessionFlow.h"
#include "Product/SMSSignInForm.h"
#include "Support/Attempt.h"

namespace vantro {

ProductOnboardingFlow::ProductOnboardingFlow(
    const ProductDependencies& dependencies, ProductFlowState& state, SMSSignInForm& form, Parts parts)
    : m_d(dependencies)
    , m_state(state)
    , m_form(form)
    , m_parts(parts)
{
}

// `kind` is taken by value, so it stays in the coroutine frame while the work is suspended. Each
// case keeps its task in a local, which lives there too until the awaited work is done; the braces
// give each case its own scope for it.
QCoro::Task<> ProductOnboardingFlow::performOnboardingAction(OnboardingActionKind kind)
{
    switch (kind.kind()) {
    case OnboardingActionKind::Kind::request: {
        QCoro::Task<> request = requestPermission(kind.permission());
        co_await request;
        co_return;
    }
    case OnboardingActionKind::Kind::openSettings: {
        QCoro::Task<bool> open = m_parts.permissions.openSystemSettings(kind.permission());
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
        QCoro::Task<> calibrate = m_parts.calibration.calibrateMicrophone();
        co_await calibrate;
        co_return;
    }
    case OnboardingActionKind::Kind::voiceTest: {
        QCoro::Task<> toggle = m_parts.dictation.toggleDictation();
        co_await toggle;
        co_return;
    }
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

QCoro::Task<> ProductOnboardingFlow::requestPermission(ProductPermissionKind kind)
{
    if (kind == ProductPermissionKind::microphone) {
        QCoro::Task<> request = m_parts.permissions.requestMicrophone();
        co_await request;
    } else {
        // requestAccessibility() makes the same check, but it would return here as if the request
        // were done, and the call below would then open the settings panel before the disclosure
        // is accepted.
        if (!m_state.cloudDisclosureAccepted)
            co_return;
        QCoro::Task<> request = m_parts.permissions.requestAccessibility();
        co_await request;
    }
    // Only when the request was not enough does the desktop's settings panel open, and where
    // there is none the step says what to do.
    QCoro::Task<> open = m_parts.permissions.openSettingsIfStillMissing(kind);
    // `shortcutCounts` keeps its default of false, so with accessibility ready and only the
    // shortcut missing no panel opens during onboarding; repairPermission() passes true for that
    // case.
    co_await open;
}

QCoro::Task<> ProductOnboardingFlow::acceptCloudDisclosure()
{
    if (!m_state.phase().isOnboarding(ProductOnboardingStep::cloudDisclosure) || !m_form.pendingSession())
        co_return;
    m_state.setFormMessage(std::nullopt);
    // A copy, because the form may drop or replace its pending session while the install is
    // suspended, and a reference into it would then dangle.
    const AuthenticatedSession session = *m_form.pendingSession();
    QCoro::Task<Attempt<void>> installing = attempt(m_parts.session.install(session));
    const Attempt<void> installed = co_await std::move(installing);
    // A cancellation is passed on to the awaiting caller; a real failure becomes a form message
    // below.
    if (installed.cancelled())
        installed.rethrow();
    if (installed.failed()) {
        // The session stays pending and the phase stays, so the user may accept again.
        m_state.setFormMessage(AuthenticationFailureMessage::forFailure(installed.error()));
        co_return;
    }
    // The store is optional. It is written after the install has succeeded, so a failed try
    // records no acceptance here.
    if (m_d.cloudDisclosureStore)
        m_d.cloudDisclosureStore->markAccepted();
}

QCoro::Task<> ProductOnboardingFlow::finishVoiceTest()
{
    if (!m_state.phase().isOnboarding(ProductOnboardingStep::voiceTest))
        co_return;
    // The dictation stops before the step is stored, so no trial is still running when the phase
    // moves on.
    QCoro::Task<> stop = m_parts.dictation.stopActiveDictation();
    co_await stop;
    m_state.setFormMessage(std::nullopt);
    QCoro::Task<ProductPermissionSnapshot> complete = m_d.permissions->completeVoiceTest();
    // The snapshot that comes back is also the success check: a voiceTest still at needsSetup
    // means the step was not stored, so the message is shown and the phase stays for another try.
    m_state.setPermissionSnapshot(co_await complete);
    if (m_state.permissionSnapshot().voiceTest == ProductSetupState::needsSetup) {
        m_state.setFormMessage(ProductPresentation::voiceTestNotSavedMessage());
        co_return;
    }
    m_d.dictation->clearVoiceTestResult();
    m_state.publish();
    m_state.setPhase(ProductPhase::onboarding(ProductOnboardingStep::getStarted));
}

QCoro::Task<> ProductOnboardingFlow::completeOnboarding()
{
    // The isCompletingOnboarding flag turns away a second call while the first is suspended;
    // without it a double click would store the completion twice.
    if (!m_state.phase().isOnboarding(ProductOnboardingStep::getStarted) || !m_state.account()
        || m_state.isCompletingOnboarding || m_state.isEndingSession)
        co_return;
    m_state.isCompletingOnboarding = true;
    // Taken before the wait to notice an account change during it. With 4 here and 5 afterwards,
    // this run stores nothing and leaves the flag alone.
    const std::uint64_t generation = m_state.accountGeneration();
    QCoro::Task<bool> resolve = m_parts.session.resolveAccountIdentityIfNeeded();
    const bool resolved = co_await resolve;
    // The phase and the account were checked above, but both may have changed during the wait, so
    // they are checked again before anything is stored.
    if (resolved && m_state.accountGeneration() == generation
        && m_state.phase().isOnboarding(ProductOnboardingStep::getStarted) && m_state.account()) {
        if (m_d.onboardingCompletionStore->markCompleted(*m_state.account())) {
            m_state.onboardingCompleted = true;
            m_state.advancePastPermissions();
        } else {
            m_state.setFormMessage(ProductPresentation::onboardingNotSavedMessage());
        }
    }
    // After an account change the flag may already belong to a completion started for the new
    // account, so only a run of the same generation clears it.
    if (m_state.accountGeneration() == generation)
        m_state.isCompletingOnboarding = false;
}

} // namespace vantro
