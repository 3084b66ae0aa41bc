#pragma once

#include "Authentication/AccountSummary.h"
#include "Authentication/AuthenticatedSession.h"
#include "Authentication/AuthenticationServiceError.h"
#include "Product/SessionRestoreRetry.h"
#include "Support/Attempt.h"

#include <QCoro/QCoroTask>

#include <cstdint>

class QObject;

namespace vantro {

class AuthenticationIncidentReporter;
class ProductFlowState;
class SMSSignInForm;
struct ProductDependencies;

// The session's life in the product: the stored session restored at start-up (and again
// after a transient failure), a verified session installed, the account's identity resolved,
// and the session ended by the user (sign-out) or by the service (invalidation). Each leads
// the flow's state to the phase it calls for.
//
// Main thread. The background restore retry is cancelled by the destructor; one whose
// `owner` is gone does nothing.
class ProductSessionFlow final {
public:
    ProductSessionFlow(QObject* owner, const ProductDependencies& dependencies, ProductFlowState& state,
        SMSSignInForm& form, const AuthenticationIncidentReporter& incidents);
    ProductSessionFlow(const ProductSessionFlow&) = delete;
    ProductSessionFlow& operator=(const ProductSessionFlow&) = delete;

    // Start-up: restores the stored session and chooses the first phase. Once.
    QCoro::Task<> launch();
    // Stores `session` (failures are rethrown), then enters its account.
    QCoro::Task<> install(AuthenticatedSession session);
    // The user signs in themselves: the stored session is not restored behind their back.
    void stopRestoreForOwnSignIn();
    // Whether the account's identity is known, resolving it when it is not.
    QCoro::Task<bool> resolveAccountIdentityIfNeeded();

    void resetSignedOut();
    void showSetupUnavailable();
    QCoro::Task<> logout();
    QCoro::Task<> sessionInvalidated(AuthenticationServiceError error);
    // Leaves a session interruption for the sign-in screen, without a form message.
    void beginReauthentication();

private:
    // Runs the restore and applies its outcome. Answers whether it failed in a transient way
    // (worth another try).
    QCoro::Task<bool> restoreSession();
    // Whether the restore retry may run: only while the sign-in screen shows and the user has
    // not started a sign-in of their own.
    bool restoreRetryMayRun() const;
    // The signed-in account becomes the state's: its permissions and calibration are read
    // (and its identity resolved when asked), then the next-phase rule decides, unless the
    // account generation moved past `generation` meanwhile.
    QCoro::Task<> enterAccount(AccountSummary account, std::uint64_t generation, bool resolveIdentity);
    // Cancels the dictation, then ends the session at the service and on this computer.
    QCoro::Task<Attempt<void>> endSession();
    // The restore failed in a transient way: it runs again after its back-off, or sooner when the
    // network comes back. Only from then on is the network listened to: listening loads the
    // system's reachability backend, which a start whose restore succeeds never needs.
    void scheduleRestoreRetry();

    const ProductDependencies& m_d;
    ProductFlowState& m_state;
    SMSSignInForm& m_form;
    const AuthenticationIncidentReporter& m_incidents;
    QObject* const m_owner;
    bool m_launched = false;
    bool m_listensToNetwork = false;
    // The restore again after a transient failure; declared last, so it is cancelled first.
    SessionRestoreRetry m_restoreRetry;
};

} // namespace vantro
