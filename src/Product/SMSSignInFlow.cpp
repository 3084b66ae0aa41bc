#include "Product/SMSSignInFlow.h"

#include "Authentication/AuthenticationServing.h"
#include "Product/AuthenticationFailureMessage.h"
#include "Product/AuthenticationIncidentReporter.h"
#include "Product/ProductDependencies.h"
#include "Product/ProductFlowState.h"
#include "Product/ProductSessionFlow.h"
#include "Product/SMSSignInForm.h"
#include "Support/Attempt.h"
#include "Support/Spawn.h"

namespace vantro {

SMSSignInFlow::SMSSignInFlow(const ProductDependencies& dependencies, ProductFlowState& state,
    SMSSignInForm& form, ProductSessionFlow& session, const AuthenticationIncidentReporter& incidents)
    : m_d(dependencies)
    , m_state(state)
    , m_form(form)
    , m_session(session)
    , m_incidents(incidents)
{
}

QCoro::Task<> SMSSignInFlow::runLoginCountdown(std::stop_token token)
{
    QCoro::Task<> run = m_form.runCountdown(m_d.loginSleep, token);
    co_await run;
}

QCoro::Task<> SMSSignInFlow::requestSMSCode()
{
    m_form.refreshTiming();
    if (m_form.isRequesting() || m_form.resendSecondsRemaining() != 0 || m_form.isRequestLocked())
        co_return;
    m_state.setFormMessage(std::nullopt);
    m_form.setFeedback(LoginFeedback::none());
    const std::optional<MainlandPhone> phone = m_form.parsedPhone();
    if (!phone) {
        m_form.setFeedback(LoginFeedback::invalidPhone());
        co_return;
    }
    m_session.stopRestoreForOwnSignIn();
    m_form.beginRequest();

    QCoro::Task<Attempt<SMSChallenge>> requesting
        = attempt(m_d.authentication->requestSMSChallenge(*phone, {}));
    const Attempt<SMSChallenge> requested = co_await std::move(requesting);
    const std::optional<MainlandPhone> phoneNow = m_form.parsedPhone();
    if (!phoneNow || *phoneNow != *phone || requested.cancelled()) {
        // A different number or a cancellation: the answer shows nothing.
        m_form.setRequesting(false);
        if (requested.cancelled())
            requested.rethrow();
        co_return;
    }
    if (!requested.failed()) {
        m_form.acceptChallenge(requested.value());
        m_form.setRequesting(false);
        co_return;
    }
    const std::exception_ptr failure = requested.error();
    m_incidents.recordProtocolViolationIfNeeded(failure, DiagnosticStage::sessionInstall);
    m_d.diagnosticLog.recordPresentedFailure(
        AuthenticationDiagnosticLogger::Operation::smsChallengeRequest, failure);
    m_form.presentRequestFailure(failure);
    m_form.setRequesting(false);
}

QCoro::Task<> SMSSignInFlow::verifySMSCode()
{
    if (m_form.isVerifying())
        co_return;
    m_form.refreshTiming();
    if (m_form.isRequestLocked() || m_form.verificationRetrySecondsRemaining() != 0)
        co_return;
    if (!m_form.termsAccepted()) {
        m_form.setFeedback(LoginFeedback::termsRequired());
        co_return;
    }
    if (m_form.pendingSession()) {
        QCoro::Task<> retry = retryPendingInstallation();
        co_await retry;
        co_return;
    }
    std::optional<Verification> verification = readyVerification();
    if (!verification)
        co_return;
    QCoro::Task<> run = runVerification(std::move(*verification));
    co_await run;
}

QCoro::Task<> SMSSignInFlow::retryPendingInstallation()
{
    m_form.setVerifying(true);
    QCoro::Task<Attempt<void>> installing = attempt(m_session.install(*m_form.pendingSession()));
    const Attempt<void> installed = co_await std::move(installing);
    if (installed.cancelled()) {
        m_form.setVerifying(false);
        installed.rethrow();
    }
    if (installed.failed() && AuthenticationFailureMessage::isKeyringUnavailable(installed.error()))
        abandonUnstorableSession();
    else if (installed.failed() && AuthenticationFailureMessage::isKeyringNeeded(installed.error()))
        presentKeyringNeeded();
    else
        m_form.setFeedback(installed.failed() ? LoginFeedback::serviceUnavailable() : LoginFeedback::none());
    m_form.setVerifying(false);
}

std::optional<SMSSignInFlow::Verification> SMSSignInFlow::readyVerification()
{
    if (!m_form.activeChallenge()) {
        m_form.setFeedback(LoginFeedback::challengeExpired());
        return std::nullopt;
    }
    if (!m_form.challengeIsActive()) {
        m_form.expireChallenge();
        return std::nullopt;
    }
    const std::optional<MainlandPhone> phone = m_form.parsedPhone();
    const std::optional<SMSVerificationCode> code = m_form.parsedCode();
    if (!phone || !code) {
        m_form.setFeedback(LoginFeedback::verificationInvalid());
        return std::nullopt;
    }
    if (!m_form.verificationCanRetry())
        return std::nullopt;
    return Verification { *m_form.activeChallenge(), *code, *phone };
}

QCoro::Task<> SMSSignInFlow::runVerification(Verification verification)
{
    m_session.stopRestoreForOwnSignIn();
    m_state.setFormMessage(std::nullopt);
    m_form.setFeedback(LoginFeedback::none());
    m_form.setVerifying(true);
    QCoro::Task<Attempt<void>> verifying = attempt(verifyAndInstall(verification));
    const Attempt<void> verified = co_await std::move(verifying);
    if (verified.failed() && !verified.cancelled())
        presentVerificationFailure(verification, verified.error());
    m_form.setVerifying(false);
    // A failure is answered by the form; only a cancellation goes on to the caller.
    if (verified.cancelled())
        verified.rethrow();
}

void SMSSignInFlow::presentVerificationFailure(
    const Verification& verification, const std::exception_ptr& failure)
{
    // The form changed meanwhile: no feedback, no incident.
    if (!m_form.isCurrentVerification(verification.phone, verification.challenge) && !m_form.pendingSession())
        return;
    m_incidents.recordProtocolViolationIfNeeded(failure, DiagnosticStage::sessionInstall);
    if (m_form.pendingSession() && AuthenticationFailureMessage::isKeyringUnavailable(failure)) {
        abandonUnstorableSession();
        return;
    }
    // No keyring yet, and the user did not make one when asked: the verified session stays
    // pending, so signing in again asks again with the same code.
    if (m_form.pendingSession() && AuthenticationFailureMessage::isKeyringNeeded(failure)) {
        presentKeyringNeeded();
        return;
    }
    m_form.presentVerificationFailure(failure, verification.code);
}

QCoro::Task<> SMSSignInFlow::verifyAndInstall(Verification verification)
{
    QCoro::Task<AuthenticatedSession> verify
        = m_d.authentication->verifySMSChallenge(verification.challenge, verification.code, {});
    AuthenticatedSession session = co_await verify;
    if (!m_form.isCurrentVerification(verification.phone, verification.challenge))
        co_return;
    session.account.maskedPhone = verification.phone.maskedDisplayPhone();
    m_form.setPendingSession(session);
    // Installed at once, whatever this computer has accepted before: the agreement the form
    // asked for covers the cloud service, and a session held back in memory would reach no
    // credential store (no screen of the flow offers an acceptance that could release it)
    // and end with the process.
    QCoro::Task<> install = m_session.install(session);
    co_await install;
}

void SMSSignInFlow::presentKeyringNeeded()
{
    // Why the sign-in stopped, for the log: the keyring's own lines say how its prompt ended.
    m_d.diagnosticLog.recordValue()(AuthenticationDiagnosticLogger::Operation::smsChallengeVerification,
        QStringLiteral("presentation"), QStringLiteral("keyring_needed"));
    m_form.setFeedback(LoginFeedback::keyringNeeded());
}

void SMSSignInFlow::abandonUnstorableSession()
{
    m_d.diagnosticLog.recordValue()(AuthenticationDiagnosticLogger::Operation::smsChallengeVerification,
        QStringLiteral("presentation"), QStringLiteral("keyring_unavailable"));
    // Without a keyring the verified session cannot outlive this process, and retrying the
    // installation cannot succeed until the user repairs the keyring: the session the server
    // opened for it is ended rather than left open, and the form asks for a new code.
    const std::optional<AuthenticatedSession> session = m_form.takePendingSession();
    m_form.clearChallenge();
    m_form.setFeedback(LoginFeedback::keyringUnavailable());
    if (!session)
        return;
    // Best effort and not awaited: the form answers at once, whatever the service does.
    spawn([authentication = m_d.authentication, token = session->accessToken](
              std::stop_token stop) -> QCoro::Task<> {
        try {
            co_await authentication->logout(token, stop);
        } catch (...) {
        }
    });
}

} // namespace vantro
