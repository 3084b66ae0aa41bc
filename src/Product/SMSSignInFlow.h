#pragma once

#include "Authentication/MainlandPhone.h"
#include "Authentication/SMSChallenge.h"
#include "Authentication/SMSVerificationCode.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <stop_token>

namespace vantro {

class AuthenticationIncidentReporter;
class ProductFlowState;
class ProductSessionFlow;
class SMSSignInForm;
struct ProductDependencies;

// Sign-in by SMS: asks the service for a code and verifies it, hands each outcome to the
// form (which classifies it and keeps its deadlines), and has the session flow install the
// session a verification opened. A session the keyring refused is ended at the service and
// the form asks for a new code.
//
// Main thread. Every operation re-checks after each await that the form still asks for what
// it started with (the number and the challenge), so a late answer never lands in a newer form.
class SMSSignInFlow final {
public:
    SMSSignInFlow(const ProductDependencies& dependencies, ProductFlowState& state, SMSSignInForm& form,
        ProductSessionFlow& session, const AuthenticationIncidentReporter& incidents);
    SMSSignInFlow(const SMSSignInFlow&) = delete;
    SMSSignInFlow& operator=(const SMSSignInFlow&) = delete;

    QCoro::Task<> requestSMSCode();
    QCoro::Task<> verifySMSCode();
    QCoro::Task<> runLoginCountdown(std::stop_token token);

private:
    // What one verification is about: the challenge, the code and the number it was sent for.
    struct Verification {
        SMSChallenge challenge;
        SMSVerificationCode code;
        MainlandPhone phone;
    };

    // Retries only the installation of the session verified before; no code is sent.
    QCoro::Task<> retryPendingInstallation();
    // The verification the form asks for, or nothing (with the feedback that says why).
    std::optional<Verification> readyVerification();
    QCoro::Task<> runVerification(Verification verification);
    // Verifies the code and, while the form still asks for this verification, installs the
    // session it opens.
    QCoro::Task<> verifyAndInstall(Verification verification);
    void presentVerificationFailure(const Verification& verification, const std::exception_ptr& failure);
    // After the keyring refused the verified session: drops it, ends it at the service and
    // asks for a new code.
    // The verified session waits for a keyring that the user did not make when asked: the form
    // says so and the log says why the sign-in stopped.
    void presentKeyringNeeded();
    void abandonUnstorableSession();

    const ProductDependencies& m_d;
    ProductFlowState& m_state;
    SMSSignInForm& m_form;
    ProductSessionFlow& m_session;
    const AuthenticationIncidentReporter& m_incidents;
};

} // namespace vantro
