/*
 * Moves the product between signed-out, signed-in and interrupted states by driving the session
 * manager and writing the outcome to the shared flow state. Launch restores a stored session and
 * schedules retries after transient failures, while a fresh sign-in goes through install; both end
 * in enterAccount. Sign-out and invalidation share endSession and resetSignedOut. Since each step
 * can suspend, the account generation serves as a ticket: a coroutine remembers it before waiting
 * and gives up its result if the number has since changed.
 */
#include "Product/ProductSessionFlow.h"
#include "Product/ProductPresentation.h"

#include "Audio/MicrophoneCalibrationServing.h"
#include "Authentication/ProductSessionManaging.h"
#include "Permissions/ProductPermissionServing.h"
#include "Product/AuthenticationFailureMessage.h"
#include "Product/AuthenticationIncidentReporter.h"
#include "Product/NetworkReachability.h"
#include "Product/OnboardingCompletionStoring.h"
#include "Product/ProductDependencies.h"
#include "Product/ProductDictationControlling.h"
#include "Product/ProductFlowState.h"
#include "Product/SMSSignInForm.h"

#include <QObject>

namespace vantro {
namespace {

// A failure that says nothing about the stored session: the service was not reachable or
// asked for patience. The session manager keeps the credential for these.
bool isTransient(const std::exception_ptr& error)
{
    // An exception of another type gives a null pointer here and counts as permanent, so only
    // these two service codes lead to a scheduled retry.
    const auto authentication = exceptionAs<AuthenticationServiceError>(error);
    return authentication
        && (authentication->code() == AuthenticationServiceError::Code::serviceUnavailable
            || authentication->code() == AuthenticationServiceError::Code::tooManyRequests);
}

} // namespace

// The retry helper gets two callbacks: one asks whether a restore may run now, the other runs it.
// Both capture this, so the flow must outlive any retry that is still scheduled.
ProductSessionFlow::ProductSessionFlow(QObject* owner, const ProductDependencies& dependencies,
    ProductFlowState& state, SMSSignInForm& form, const AuthenticationIncidentReporter& incidents)
    : m_d(dependencies)
    , m_state(state)
    , m_form(form)
    , m_incidents(incidents)
    , m_owner(owner)
    , m_restoreRetry(
          owner, m_d.clock, { [this] { return restoreRetryMayRun(); }, [this] { return restoreSession(); } })
{
}

void ProductSessionFlow::scheduleRestoreRetry()
{
    // The connection is made at most once, however often a retry is scheduled. Without the flag,
    // each regained connection would be reported to the retry helper several times.
    if (m_d.network && !m_listensToNetwork) {
        m_listensToNetwork = true;
        QObject::connect(m_d.network.get(), &NetworkReachability::reachabilityRegained, m_owner,
            [this] { m_restoreRetry.networkRegained(); });
    }
    m_restoreRetry.schedule();
}

// --- launch and restore -------------------------------------------------------------------

QCoro::Task<> ProductSessionFlow::launch()
{
    // Launch runs once per object. The phase alone would not be enough, since it is still
    // launching while the first restore is suspended and a second call would start another.
    if (m_state.phase().kind() != ProductPhase::Kind::launching || m_launched)
        co_return;
    m_launched = true;
    m_state.setPhase(ProductPhase::launching());
    m_state.setFormMessage(std::nullopt);
    QCoro::Task<bool> restore = restoreSession();
    const bool transient = co_await restore;
    if (transient)
        scheduleRestoreRetry();
}

// Returns true only for a transient failure, which asks the caller to try again later. Success, no
// stored session, a permanent failure and an overtaken restore all return false.
QCoro::Task<bool> ProductSessionFlow::restoreSession()
{
    m_restoreRetry.setRestoring(true);
    const std::uint64_t generation = m_state.accountGeneration();
    QCoro::Task<Attempt<std::optional<AccountSummary>>> restoring = attempt(m_d.session->restore());
    const Attempt<std::optional<AccountSummary>> attempted = co_await std::move(restoring);
    // Cleared before any exit below, including the rethrow on cancellation, so the retry helper is
    // not left believing that a restore is running.
    m_restoreRetry.setRestoring(false);
    if (attempted.cancelled())
        attempted.rethrow();
    // A sign-in, sign-out or invalidation that happened meanwhile decides instead.
    if (m_state.accountGeneration() != generation)
        co_return false;

    if (attempted.failed()) {
        const std::exception_ptr failure = attempted.error();
        m_incidents.recordProtocolViolationIfNeeded(failure, DiagnosticStage::sessionRestore);
        m_incidents.recordLocalStateFailureIfNeeded(
            failure, DiagnosticStage::sessionRestore, DiagnosticCode::localStateReadFailed);
        // An interruption screen already explains why the session ended. Resetting here would
        // replace it with the plain sign-in form, so a late failure leaves it alone and asks for
        // no retry.
        if (m_state.phase().kind() == ProductPhase::Kind::sessionInterruption)
            co_return false;
        // The reset comes before the message and the wait are set. It also advances the
        // generation, so other work begun under the old number is dropped.
        resetSignedOut();
        m_state.setFormMessage(AuthenticationFailureMessage::forFailure(failure));
        const auto authentication = attempted.error<AuthenticationServiceError>();
        // Passes on the wait carried by the service's error. An error of another type, or one
        // without a value, clears the wait instead of leaving an earlier one in force.
        m_restoreRetry.setRequestedWait(authentication ? authentication->value() : std::nullopt);
        co_return isTransient(failure);
    }

    if (m_d.reloadDictationPreferences)
        m_d.reloadDictationPreferences();
    const std::optional<AccountSummary> restored = attempted.value();
    if (!restored) {
        resetSignedOut();
        co_return false;
    }
    // Retrying ends as soon as a session is found, before the account is entered, which can
    // suspend several times.
    m_restoreRetry.settle();
    // The false skips resolving the identity, so a restored account without one enters as it is.
    // After a fresh sign-in, install passes true.
    QCoro::Task<> enter = enterAccount(*restored, generation, false);
    co_await enter;
    co_return false;
}

// A background restore may run only while the sign-in form is idle. A request, a verification or a
// live challenge means the user is signing in, and a restore that failed then would reset the form
// beneath them.
bool ProductSessionFlow::restoreRetryMayRun() const
{
    return m_state.phase().kind() == ProductPhase::Kind::signedOut && !m_form.isRequesting()
        && !m_form.isVerifying() && !m_form.activeChallenge();
}

void ProductSessionFlow::stopRestoreForOwnSignIn()
{
    if (!m_restoreRetry.isPending())
        return;
    // A restore already in flight is not stopped here. Advancing the generation makes
    // restoreSession discard its result when it resumes.
    if (m_restoreRetry.isRestoring())
        m_state.nextAccountGeneration();
    m_restoreRetry.cancel();
}

// --- installation and the account ---------------------------------------------------------

QCoro::Task<> ProductSessionFlow::install(AuthenticatedSession session)
{
    // Taking a new number first makes a restore, or an earlier install still waiting, give way to
    // this sign-in.
    const std::uint64_t generation = m_state.nextAccountGeneration();
    m_restoreRetry.cancel();
    const AccountSummary account = session.account;
    QCoro::Task<Attempt<void>> installing = attempt(m_d.session->install(session));
    const Attempt<void> installed = co_await std::move(installing);
    // Failure is rethrown before the form is touched, so the caller can still offer another
    // attempt at installing. It also comes before the generation check, so a failed install is
    // reported even if it was overtaken.
    if (installed.failed()) {
        m_incidents.recordLocalStateFailureIfNeeded(
            installed.error(), DiagnosticStage::sessionInstall, DiagnosticCode::localStateWriteFailed);
        installed.rethrow();
    }
    if (m_state.accountGeneration() != generation)
        co_return;
    if (m_d.reloadDictationPreferences)
        m_d.reloadDictationPreferences();
    m_form.clear();
    QCoro::Task<> enter = enterAccount(account, generation, true);
    co_await enter;
}

// Loads what the next phase depends on: permissions first, then calibration, then optionally the
// identity. The generation is the caller's, not one read here, so a change that came before this
// call is noticed too.
QCoro::Task<> ProductSessionFlow::enterAccount(
    AccountSummary account, std::uint64_t generation, bool resolveIdentity)
{
    m_state.setAccount(std::move(account));
    m_state.cloudDisclosureAccepted = true;
    QCoro::Task<ProductPermissionSnapshot> permissions = m_d.permissions->snapshot();
    m_state.setPermissionSnapshot(co_await permissions);
    QCoro::Task<MicrophoneCalibrationPhase> calibration = m_d.microphoneCalibration->status();
    m_state.setMicrophoneCalibrationPhase(co_await calibration);
    if (resolveIdentity) {
        QCoro::Task<bool> identity = resolveAccountIdentityIfNeeded();
        co_await identity;
    }
    // The account is tested as well as the number, because it is dereferenced just below and may
    // have been cleared while this was suspended.
    if (m_state.accountGeneration() != generation || !m_state.account())
        co_return;
    // Completion is stored per account, so it is read after the identity step, which may have
    // replaced the account summary. It must be set before advancing.
    m_state.onboardingCompleted = m_d.onboardingCompletionStore->isCompleted(*m_state.account());
    m_state.advancePastPermissions();
}

// Returns true when the account has an identity, whether known before or fetched now. Nothing is
// requested while a session is ending or without an account.
QCoro::Task<bool> ProductSessionFlow::resolveAccountIdentityIfNeeded()
{
    if (m_state.isEndingSession || !m_state.account())
        co_return false;
    if (m_state.account()->identity)
        co_return true;
    const std::uint64_t generation = m_state.accountGeneration();
    QCoro::Task<Attempt<AccountIdentity>> resolving = attempt(m_d.session->resolveAccountIdentity());
    const Attempt<AccountIdentity> identity = co_await std::move(resolving);
    if (m_state.accountGeneration() != generation || !m_state.account())
        co_return false;
    if (!identity.failed()) {
        // The summary is copied after the wait, so changes made to it in the meantime are kept and
        // only the identity is replaced.
        AccountSummary account = *m_state.account();
        account.identity = identity.value();
        m_state.setAccount(account);
        m_state.setFormMessage(std::nullopt);
        co_return true;
    }
    if (identity.cancelled())
        identity.rethrow();
    const AuthenticationServiceError* authentication = identity.error<AuthenticationServiceError>();
    // The service says the session is over, so this is handled as an invalidation. That advances
    // the generation, which makes a waiting enterAccount stop instead of moving on.
    if (authentication && authentication->isSessionEnding()) {
        QCoro::Task<> invalidate = sessionInvalidated(*authentication);
        co_await invalidate;
        co_return false;
    }
    // Other failures keep the user signed in with a message. The identity stays empty, so a later
    // call asks again.
    m_state.setFormMessage(ProductPresentation::accountNotConfirmedMessage());
    co_return false;
}

// --- sign-out, invalidation and the phases without an account ------------------------------

void ProductSessionFlow::resetSignedOut()
{
    // Advancing the number first invalidates every coroutine still waiting on the previous
    // account.
    m_state.nextAccountGeneration();
    m_state.isCompletingOnboarding = false;
    m_state.isEndingSession = false;
    m_state.setPhase(ProductPhase::signedOut());
    m_state.setAccount(std::nullopt);
    m_form.invalidate();
    m_state.cloudDisclosureAccepted = false;
    m_form.setPendingSession(std::nullopt);
    m_state.onboardingCompleted = false;
    m_state.missingPermissionsSeen = 0;
    m_state.setPermissionRepairPresented(false);
}

void ProductSessionFlow::showSetupUnavailable()
{
    m_restoreRetry.cancel();
    m_state.setPhase(ProductPhase::setupUnavailable());
    m_state.setAccount(std::nullopt);
    m_state.setFormMessage(std::nullopt);
}

// Dictation is cancelled and awaited before the logout, so it does not run on into a session being
// removed. The outcome is returned as an Attempt because the callers treat failure differently:
// logout keeps the account, invalidation drops it.
QCoro::Task<Attempt<void>> ProductSessionFlow::endSession()
{
    QCoro::Task<bool> cancel = m_d.dictation->cancel();
    co_await cancel;
    m_state.publish();
    QCoro::Task<Attempt<void>> ending = attempt(m_d.session->logout());
    co_return co_await std::move(ending);
}

QCoro::Task<> ProductSessionFlow::logout()
{
    // A second press while the first sign-out is waiting does nothing.
    if (m_state.isEndingSession)
        co_return;
    m_state.isEndingSession = true;
    const std::uint64_t generation = m_state.nextAccountGeneration();
    m_state.isCompletingOnboarding = false;
    QCoro::Task<Attempt<void>> ending = endSession();
    const Attempt<void> ended = co_await std::move(ending);
    if (m_state.accountGeneration() != generation)
        co_return;
    if (!ended.failed()) {
        m_restoreRetry.cancel();
        resetSignedOut();
        co_return;
    }
    // The account is still in place after a failed logout, so the flag is lowered to allow another
    // try, also when the attempt was cancelled.
    m_state.isEndingSession = false;
    if (ended.cancelled())
        ended.rethrow();
    m_incidents.recordLocalStateFailureIfNeeded(
        ended.error(), DiagnosticStage::sessionDelete, DiagnosticCode::localStateDeleteFailed);
    m_state.setFormMessage(ProductPresentation::sessionNotClearedMessage());
}

QCoro::Task<> ProductSessionFlow::sessionInvalidated(AuthenticationServiceError error)
{
    m_state.isEndingSession = true;
    // There is no check for a sign-out in progress: the new number overtakes it, and the waiting
    // logout returns without touching the state.
    const std::uint64_t generation = m_state.nextAccountGeneration();
    m_state.isCompletingOnboarding = false;
    m_restoreRetry.cancel();
    QCoro::Task<Attempt<void>> ending = endSession();
    const Attempt<void> ended = co_await std::move(ending);
    if (ended.cancelled())
        ended.rethrow();
    // Unlike in logout, a failure to delete is only recorded. The service has already ended the
    // session, so the user is signed out regardless.
    if (ended.failed()) {
        m_incidents.recordLocalStateFailureIfNeeded(
            ended.error(), DiagnosticStage::sessionDelete, DiagnosticCode::localStateDeleteFailed);
    }
    if (m_state.accountGeneration() != generation)
        co_return;
    // The reset sets the signed-out phase itself, so the interruption phase has to follow it or it
    // would be overwritten.
    resetSignedOut();
    switch (error.code()) {
    case AuthenticationServiceError::Code::sessionReplaced:
        m_state.setPhase(ProductPhase::sessionInterruption(ProductSessionInterruption::replaced));
        break;
    case AuthenticationServiceError::Code::accountDisabled:
        m_state.setPhase(ProductPhase::sessionInterruption(ProductSessionInterruption::accountDisabled));
        break;
    // Every other code is shown as an expired session.
    default:
        m_state.setPhase(ProductPhase::sessionInterruption(ProductSessionInterruption::expired));
        break;
    }
}

// Only leaves the interruption screen for the sign-in form. The account and form were already
// cleared by resetSignedOut, and in any other phase the call has no effect.
void ProductSessionFlow::beginReauthentication()
{
    if (m_state.phase().kind() != ProductPhase::Kind::sessionInterruption)
        return;
    m_state.setPhase(ProductPhase::signedOut());
    m_state.setFormMessage(std::nullopt);
}

} // namespace vantro
