/*
 * Tracks whether a session is on the ready screen, so that arrival, departure and a finished
 * dictation are each reported once.
 */
#include "App/ReadySessionBilling.h"

#include "App/UnavailableProductBilling.h"

namespace vantro {

ReadySessionBilling::ReadySessionBilling(std::shared_ptr<ProductBillingControlling> billing)
    : m_billing(billing ? std::move(billing) : std::make_shared<UnavailableProductBilling>())
{
}

bool ReadySessionBilling::begin()
{
    if (m_active)
        return false;
    m_active = true;
    return true;
}

void ReadySessionBilling::leave()
{
    if (!m_active)
        return;
    m_active = false;
    m_billing->clearSensitiveState();
}

bool ReadySessionBilling::finishesDictation(const DictationState& state)
{
    if (m_lastState == state)
        return false;
    // Stored even while no session is active: a completed state seen then is not counted when the
    // same state is seen again after begin().
    m_lastState = state;
    const bool finished = state.kind() == DictationState::Kind::completed
        || state.kind() == DictationState::Kind::resultFallback;
    return finished && m_active;
}

} // namespace vantro
