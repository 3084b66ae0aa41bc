#include "Product/ProductCoordinator.h"
#include "Product/AuthenticationFailureMessage.h"

#include "Audio/MicrophoneCalibrationServing.h"
#include "Authentication/AuthenticationServing.h"
#include "Authentication/ProductSessionManaging.h"
#include "Diagnostics/DiagnosticIncidentRecording.h"
#include "Permissions/ProductPermissionServing.h"
#include "Product/NetworkReachability.h"
#include "Product/OnboardingCompletionStoring.h"
#include "Product/ProductDictationControlling.h"
#include "Product/ProductPresentation.h"
#include "Support/Attempt.h"
#include "Support/CancellationError.h"
#include "Support/ContinuousClock.h"
#include "Support/Sleep.h"
#include "Support/Spawn.h"
#include "Support/WallClock.h"

#include <QPointer>

#include <algorithm>

namespace vantro {
namespace {

bool isCancellation(const std::exception_ptr& error)
{
    return exceptionAs<CancellationError>(error) != nullptr;
}

const AuthenticationServiceError* authenticationError(const std::exception_ptr& error)
{
    return exceptionAs<AuthenticationServiceError>(error);
}

// A failure that says nothing about the stored session: the service was not reachable or
// asked for patience. The session manager keeps the credential for these.
bool isTransient(const std::exception_ptr& error)
{
    const auto authentication = authenticationError(error);
    return authentication
        && (authentication->code() == AuthenticationServiceError::Code::serviceUnavailable
            || authentication->code() == AuthenticationServiceError::Code::tooManyRequests);
}

} // namespace

ProductCoordinator::ProductCoordinator(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_d(std::move(dependencies))
    , m_form(m_d.wallClock, [this] { publish(); })
    , m_language(m_d.language)
    , m_restoreRetry(
          this, m_d.clock, { [this] { return restoreRetryMayRun(); }, [this] { return restoreSession(); } })
{
    if (!m_d.allowsNewDictation)
        m_d.allowsNewDictation = [] { return true; };
    if (!m_d.loginSleep) {
        std::shared_ptr<ContinuousClock> clock = m_d.clock;
        m_d.loginSleep = [clock](std::stop_token token) -> QCoro::Task<> {
            try {
                QCoro::Task<> sleep = sleepFor(std::chrono::seconds(1), token, *clock);
                co_await sleep;
            } catch (const CancellationError&) {
                // A cancelled tick ends early without an error.
            }
        };
    }
    if (m_d.network)
        connect(m_d.network.get(), &NetworkReachability::reachabilityRegained, this,
            [this] { m_restoreRetry.networkRegained(); });
}

ProductCoordinator::~ProductCoordinator() = default;

// --- published state ---------------------------------------------------------------------

void ProductCoordinator::setPhase(ProductPhase phase)
{
    m_phase = phase;
    publish();
}

void ProductCoordinator::setFormMessage(std::optional<ProductMessage> message)
{
    m_formMessage = std::move(message);
    publish();
}

std::optional<QString> ProductCoordinator::formMessage() const
{
    if (!m_formMessage)
        return std::nullopt;
    return m_formMessage->text(m_language);
}

void ProductCoordinator::setAccount(std::optional<AccountSummary> account)
{
    m_account = std::move(account);
    publish();
}

void ProductCoordinator::setPermissionSnapshot(const ProductPermissionSnapshot& snapshot)
{
    m_permissionSnapshot = snapshot;
    if (snapshot.accessibility == ProductSetupState::ready)
        m_accessibilitySettingsUnavailable = false;
    publish();
}

void ProductCoordinator::setMicrophoneCalibrationPhase(MicrophoneCalibrationPhase phase)
{
    m_microphoneCalibrationPhase = std::move(phase);
    publish();
}

void ProductCoordinator::setPhone(const QString& phone)
{
    if (m_form.setPhone(phone))
        invalidateSMSLoginState();
}

void ProductCoordinator::setVerificationCode(const QString& code)
{
    m_form.setVerificationCode(code);
}

void ProductCoordinator::setTermsAccepted(bool accepted)
{
    m_form.setTermsAccepted(accepted);
}

void ProductCoordinator::setPermissionRepairPresented(bool presented)
{
    m_isPermissionRepairPresented = presented;
    publish();
}

// --- helpers ------------------------------------------------------------------------------

ProductCoordinator::Date ProductCoordinator::now() const
{
    return m_d.wallClock->now();
}

ProductShortcut ProductCoordinator::shortcut() const
{
    return m_d.currentShortcut ? m_d.currentShortcut() : ProductShortcut::defaultFn();
}

bool ProductCoordinator::engineIsActive() const
{
    switch (m_d.dictation->state().kind()) {
    case DictationState::Kind::starting:
    case DictationState::Kind::listening:
    case DictationState::Kind::finalizing:
    case DictationState::Kind::organizing:
    case DictationState::Kind::inserting:
    case DictationState::Kind::resultFallback:
        return true;
    default:
        return false;
    }
}

void ProductCoordinator::recordAuthenticationProtocolViolationIfNeeded(
    const std::exception_ptr& error, DiagnosticStage stage)
{
    const auto authentication = authenticationError(error);
    if (!authentication || authentication->code() != AuthenticationServiceError::Code::protocolViolation)
        return;
    m_d.diagnosticRecorder->record(
        { DiagnosticCategory::authentication, std::nullopt, stage, DiagnosticCode::protocolViolation },
        m_d.wallClock->currentDateTime());
}

void ProductCoordinator::recordLocalStateFailureIfNeeded(
    const std::exception_ptr& error, DiagnosticStage stage, DiagnosticCode code)
{
    // Only a failure of local state counts: never an answer of the service, and never a
    // cancellation, which is no failure at all.
    if (authenticationError(error) || isCancellation(error))
        return;
    m_d.diagnosticRecorder->record(
        { DiagnosticCategory::authentication, std::nullopt, stage, code }, m_d.wallClock->currentDateTime());
}

// --- launch and restore -------------------------------------------------------------------

QCoro::Task<> ProductCoordinator::launch()
{
    if (m_phase.kind() != ProductPhase::Kind::launching || m_launched)
        co_return;
    m_launched = true;
    setPhase(ProductPhase::launching());
    setFormMessage(std::nullopt);
    QCoro::Task<bool> restore = restoreSession();
    const bool transient = co_await restore;
    if (transient)
        m_restoreRetry.schedule();
}

QCoro::Task<bool> ProductCoordinator::restoreSession()
{
    m_restoreRetry.setRestoring(true);
    const std::uint64_t generation = m_accountGeneration;
    QCoro::Task<Attempt<std::optional<AccountSummary>>> restoring = attempt(m_d.session->restore());
    const Attempt<std::optional<AccountSummary>> attempted = co_await std::move(restoring);
    m_restoreRetry.setRestoring(false);
    if (attempted.cancelled())
        attempted.rethrow();
    // A sign-in, sign-out or invalidation that happened meanwhile decides instead.
    if (m_accountGeneration != generation)
        co_return false;

    if (attempted.failed()) {
        const std::exception_ptr failure = attempted.error();
        recordAuthenticationProtocolViolationIfNeeded(failure, DiagnosticStage::sessionRestore);
        recordLocalStateFailureIfNeeded(
            failure, DiagnosticStage::sessionRestore, DiagnosticCode::localStateReadFailed);
        if (m_phase.kind() == ProductPhase::Kind::sessionInterruption)
            co_return false;
        resetSignedOut();
        setFormMessage(AuthenticationFailureMessage::forFailure(failure));
        const auto authentication = authenticationError(failure);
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
    m_restoreRetry.settle();
    setAccount(restored);
    m_cloudDisclosureAccepted = true;
    QCoro::Task<ProductPermissionSnapshot> permissions = m_d.permissions->snapshot();
    setPermissionSnapshot(co_await permissions);
    QCoro::Task<MicrophoneCalibrationPhase> calibration = m_d.microphoneCalibration->status();
    setMicrophoneCalibrationPhase(co_await calibration);
    if (m_accountGeneration != generation || !m_account)
        co_return false;
    m_onboardingCompleted = m_d.onboardingCompletionStore->isCompleted(*m_account);
    advancePastPermissions();
    co_return false;
}

bool ProductCoordinator::restoreRetryMayRun() const
{
    return m_phase.kind() == ProductPhase::Kind::signedOut && !m_form.isRequesting() && !m_form.isVerifying()
        && !m_form.activeChallenge();
}

// --- the next-phase rule, sign-out and invalidation ----------------------------------------

void ProductCoordinator::advancePastPermissions()
{
    constexpr auto missing = ProductSetupState::needsSetup;
    if (!m_cloudDisclosureAccepted)
        setPhase(ProductPhase::onboarding(ProductOnboardingStep::cloudDisclosure));
    else if (m_onboardingCompleted)
        setPhase(ProductPhase::ready());
    else if (m_permissionSnapshot.microphone == missing)
        setPhase(ProductPhase::onboarding(ProductOnboardingStep::microphone));
    else if (m_permissionSnapshot.accessibility == missing || m_permissionSnapshot.hotkey == missing)
        setPhase(ProductPhase::onboarding(ProductOnboardingStep::accessibility));
    else if (m_permissionSnapshot.voiceTest == missing)
        setPhase(ProductPhase::onboarding(ProductOnboardingStep::voiceTest));
    else
        setPhase(ProductPhase::onboarding(ProductOnboardingStep::getStarted));
}

void ProductCoordinator::resetSignedOut()
{
    ++m_accountGeneration;
    m_isCompletingOnboarding = false;
    m_isEndingSession = false;
    setPhase(ProductPhase::signedOut());
    setAccount(std::nullopt);
    invalidateSMSLoginState();
    m_cloudDisclosureAccepted = false;
    m_form.setPendingSession(std::nullopt);
    m_onboardingCompleted = false;
    m_missingPermissionsSeen = 0;
    setPermissionRepairPresented(false);
}

void ProductCoordinator::invalidateSMSLoginState()
{
    m_form.invalidate();
}

void ProductCoordinator::showSetupUnavailable()
{
    m_restoreRetry.cancel();
    setPhase(ProductPhase::setupUnavailable());
    setAccount(std::nullopt);
    setFormMessage(std::nullopt);
}

QCoro::Task<> ProductCoordinator::logout()
{
    if (m_isEndingSession)
        co_return;
    m_isEndingSession = true;
    const std::uint64_t generation = ++m_accountGeneration;
    m_isCompletingOnboarding = false;
    QCoro::Task<bool> cancel = m_d.dictation->cancel();
    co_await cancel;
    publish();
    QCoro::Task<Attempt<void>> ending = attempt(m_d.session->logout());
    const Attempt<void> ended = co_await std::move(ending);
    if (m_accountGeneration != generation)
        co_return;
    if (!ended.failed()) {
        m_restoreRetry.cancel();
        resetSignedOut();
        co_return;
    }
    m_isEndingSession = false;
    if (ended.cancelled())
        ended.rethrow();
    recordLocalStateFailureIfNeeded(
        ended.error(), DiagnosticStage::sessionDelete, DiagnosticCode::localStateDeleteFailed);
    setFormMessage(ProductMessage { QStringLiteral("无法安全清除本机会话，请稍后重试"),
        QStringLiteral("Couldn't safely clear the session on this computer. Please try again later.") });
}

QCoro::Task<> ProductCoordinator::sessionInvalidated(AuthenticationServiceError error)
{
    m_isEndingSession = true;
    const std::uint64_t generation = ++m_accountGeneration;
    m_isCompletingOnboarding = false;
    m_restoreRetry.cancel();
    QCoro::Task<bool> cancel = m_d.dictation->cancel();
    co_await cancel;
    publish();
    QCoro::Task<Attempt<void>> ending = attempt(m_d.session->logout());
    const Attempt<void> ended = co_await std::move(ending);
    if (ended.cancelled())
        ended.rethrow();
    if (ended.failed()) {
        recordLocalStateFailureIfNeeded(
            ended.error(), DiagnosticStage::sessionDelete, DiagnosticCode::localStateDeleteFailed);
    }
    if (m_accountGeneration != generation)
        co_return;
    resetSignedOut();
    switch (error.code()) {
    case AuthenticationServiceError::Code::sessionReplaced:
        setPhase(ProductPhase::sessionInterruption(ProductSessionInterruption::replaced));
        break;
    case AuthenticationServiceError::Code::accountDisabled:
        setPhase(ProductPhase::sessionInterruption(ProductSessionInterruption::accountDisabled));
        break;
    default:
        setPhase(ProductPhase::sessionInterruption(ProductSessionInterruption::expired));
        break;
    }
}

void ProductCoordinator::beginReauthentication()
{
    if (m_phase.kind() != ProductPhase::Kind::sessionInterruption)
        return;
    setPhase(ProductPhase::signedOut());
    setFormMessage(std::nullopt);
}

void ProductCoordinator::toggleLanguage()
{
    m_language = m_language == VantroLanguage::simplifiedChinese ? VantroLanguage::english
                                                                 : VantroLanguage::simplifiedChinese;
    publish();
}

QCoro::Task<bool> ProductCoordinator::resolveAccountIdentityIfNeeded()
{
    if (m_isEndingSession || !m_account)
        co_return false;
    if (m_account->identity)
        co_return true;
    const std::uint64_t generation = m_accountGeneration;
    QCoro::Task<Attempt<AccountIdentity>> resolving = attempt(m_d.session->resolveAccountIdentity());
    const Attempt<AccountIdentity> identity = co_await std::move(resolving);
    if (m_accountGeneration != generation || !m_account)
        co_return false;
    if (!identity.failed()) {
        AccountSummary account = *m_account;
        account.identity = identity.value();
        setAccount(account);
        setFormMessage(std::nullopt);
        co_return true;
    }
    if (identity.cancelled())
        identity.rethrow();
    const AuthenticationServiceError* authentication = identity.error<AuthenticationServiceError>();
    if (authentication && authentication->isSessionEnding()) {
        QCoro::Task<> invalidate = sessionInvalidated(*authentication);
        co_await invalidate;
        co_return false;
    }
    setFormMessage(ProductMessage { QStringLiteral("暂时无法确认账号信息，请稍后点击“开始使用”重试"),
        QStringLiteral("We couldn't confirm your account. Select Get Started to retry.") });
    co_return false;
}

// --- presentation -------------------------------------------------------------------------

HomePresentation ProductCoordinator::homePresentation() const
{
    return ProductPresentation::home(m_permissionSnapshot, m_d.dictation->state(), m_d.dictation->mode(),
        shortcut().displayName(), currentMicrophoneDeviceName(), m_language);
}

QString ProductCoordinator::currentMicrophoneDeviceName() const
{
    return ProductPresentation::microphoneDeviceName(m_microphoneCalibrationPhase, m_language);
}

} // namespace vantro
