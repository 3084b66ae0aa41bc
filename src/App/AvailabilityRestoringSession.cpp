/*
 * Forwards the session calls to the wrapped manager and follows a successful install with the
 * engine's restoreAvailability(). Each coroutine copies what it needs from the members before its
 * first suspension, so it does not touch this object after resuming.
 */
#include "App/AvailabilityRestoringSession.h"

#include "App/ProductionDictationRuntime.h"

namespace vantro {

AvailabilityRestoringSession::AvailabilityRestoringSession(
    std::shared_ptr<ProductSessionManaging> session, ProductionDictationRuntime* dictation)
    : m_session(std::move(session))
    , m_dictation(dictation)
{
}

QCoro::Task<> AvailabilityRestoringSession::install(AuthenticatedSession session)
{
    const std::shared_ptr<ProductSessionManaging> inner = m_session;
    const QPointer<ProductionDictationRuntime> dictation = m_dictation;
    co_await inner->install(std::move(session));
    // Reached only when the install did not throw. The runtime may have been destroyed during that
    // await, in which case the QPointer is null and the step is skipped.
    if (dictation)
        co_await dictation->coordinator().restoreAvailability();
}

QCoro::Task<std::optional<AccountSummary>> AvailabilityRestoringSession::restore()
{
    const std::shared_ptr<ProductSessionManaging> inner = m_session;
    co_return co_await inner->restore();
}

QCoro::Task<> AvailabilityRestoringSession::logout()
{
    const std::shared_ptr<ProductSessionManaging> inner = m_session;
    co_await inner->logout();
}

QCoro::Task<AccountIdentity> AvailabilityRestoringSession::resolveAccountIdentity()
{
    const std::shared_ptr<ProductSessionManaging> inner = m_session;
    co_return co_await inner->resolveAccountIdentity();
}

} // namespace vantro
