#pragma once

#include "Authentication/AuthenticatedSession.h"
#include "Authentication/MainlandPhone.h"
#include "Authentication/SMSChallenge.h"
#include "Authentication/SMSVerificationCode.h"
#include "Product/LoginFeedback.h"
#include "Product/LoginPresentation.h"
#include "Support/VantroLanguage.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace vantro {

class WallClock;

// The SMS sign-in form and its deadlines: the number, the code and the terms the user
// entered, the challenge the service issued, the feedback shown under the form, and the
// three countdowns that limit it (the next code request, the retry of a verification and the
// lock after too many wrong codes). It also holds a verified session whose installation
// failed, so that only the installation is retried.
//
// It performs no request: the coordinator asks the service and hands the outcome to the
// form, which classifies it. Every change is announced through `publish`. Main thread.
class SMSSignInForm final {
public:
    using Date = std::chrono::system_clock::time_point;
    // One tick of the countdown.
    using Sleep = std::function<QCoro::Task<>(std::stop_token)>;

    SMSSignInForm(std::shared_ptr<WallClock> wallClock, std::function<void()> publish);

    const QString& phone() const { return m_phone; }
    // Answers whether the number changed.
    bool setPhone(const QString& phone);
    const QString& verificationCode() const { return m_verificationCode; }
    // A code that differs from the last rejected one clears the rejection and its feedback.
    void setVerificationCode(const QString& code);
    bool termsAccepted() const { return m_termsAccepted; }
    void setTermsAccepted(bool accepted);
    const LoginFeedback& feedback() const { return m_feedback; }
    void setFeedback(LoginFeedback feedback);

    bool isVerifying() const { return m_isVerifying; }
    void setVerifying(bool verifying);
    bool isRequesting() const { return m_isRequesting; }
    void setRequesting(bool requesting);
    const std::optional<SMSChallenge>& activeChallenge() const { return m_activeChallenge; }
    qint64 resendSecondsRemaining() const { return m_resendSecondsRemaining; }
    qint64 verificationRetrySecondsRemaining() const { return m_verificationRetrySecondsRemaining; }
    bool isRequestLocked() const { return m_isRequestLocked; }
    qint64 verificationCodeFocusGeneration() const { return m_focusGeneration; }
    const std::optional<AuthenticatedSession>& pendingSession() const { return m_pendingSession; }
    void setPendingSession(std::optional<AuthenticatedSession> session)
    {
        m_pendingSession = std::move(session);
    }
    std::optional<AuthenticatedSession> takePendingSession();

    std::optional<MainlandPhone> parsedPhone() const;
    std::optional<SMSVerificationCode> parsedCode() const;
    // Whether the challenge is still within its lifetime.
    bool challengeIsActive() const;
    bool verificationCanRetry() const;
    qint64 requestCodeWaitSecondsRemaining() const;
    // Whether a verification started for `phone` and `challenge` still answers the form.
    bool isCurrentVerification(const MainlandPhone& phone, const SMSChallenge& challenge) const;
    LoginPresentation presentation(VantroLanguage language) const;

    // Recomputes the countdowns and the feedback that shows them from the wall clock; an
    // expired challenge is dropped.
    void refreshTiming();
    // Refreshes the countdowns once per tick of `sleep` while one of them runs.
    QCoro::Task<> runCountdown(const Sleep& sleep, std::stop_token token);

    // A code request starts: the old challenge and what was entered for it go.
    void beginRequest();
    // The service issued `challenge`: the code field takes the focus.
    void acceptChallenge(const SMSChallenge& challenge);
    // The code request failed with `failure`: the feedback and deadlines it calls for.
    void presentRequestFailure(const std::exception_ptr& failure);
    // The verification of `code` failed with `failure`: the feedback and deadlines it calls for.
    void presentVerificationFailure(const std::exception_ptr& failure, const SMSVerificationCode& code);
    // Forgets the challenge and what was entered for it.
    void clearChallenge();
    // The challenge expired before the verification was sent.
    void expireChallenge();
    // Forgets the challenge, its countdowns and locks; the form and feedback stay.
    void resetChallengeState();
    // After a sign-in: the code, the challenge state and the pending session go.
    void clear();
    // A different number or a sign-out: everything but the number and the terms goes.
    void invalidate();

private:
    Date now() const;
    Date deadline(qint64 seconds) const;
    void publish() { m_publish(); }
    void setRequestCooldown(qint64 seconds);
    void setVerificationRetry(qint64 seconds);
    void setVerificationLock(qint64 seconds);
    void refreshLock(Date current);
    void refreshVerificationRetry(Date current);
    void refreshRequestCooldown(Date current);

    std::shared_ptr<WallClock> m_wallClock;
    std::function<void()> m_publish;

    QString m_phone;
    QString m_verificationCode;
    bool m_termsAccepted = false;
    LoginFeedback m_feedback;
    bool m_isVerifying = false;
    bool m_isRequesting = false;
    std::optional<SMSChallenge> m_activeChallenge;
    qint64 m_resendSecondsRemaining = 0;
    qint64 m_verificationRetrySecondsRemaining = 0;
    bool m_isRequestLocked = false;
    qint64 m_focusGeneration = 0;
    std::optional<Date> m_requestAvailableAt;
    // The resend countdown shows one second less than the deadline, from the challenge on.
    qint64 m_requestCountdownDisplayOffset = 0;
    std::optional<Date> m_verificationRetryAvailableAt;
    std::optional<Date> m_verificationLockedUntil;
    std::optional<SMSVerificationCode> m_lastRejectedCode;
    std::optional<AuthenticatedSession> m_pendingSession;
};

} // namespace vantro
