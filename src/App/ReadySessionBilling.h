#pragma once

#include "Domain/DictationState.h"

#include <memory>
#include <optional>

namespace vantro {

class ProductBillingControlling;

// Billing over the sessions that reach the ready screen: fetched in full once when a session
// arrives there, its sensitive state cleared when the session leaves it, and its usage fetched
// again after each dictation of the session that finishes. This keeps the bookkeeping; the
// runtime starts the fetches. Main thread only.
class ReadySessionBilling {
public:
    // `billing` absent: billing that knows and fetches nothing.
    explicit ReadySessionBilling(std::shared_ptr<ProductBillingControlling> billing);

    ProductBillingControlling& billing() const { return *m_billing; }
    const std::shared_ptr<ProductBillingControlling>& shared() const { return m_billing; }

    // A session is on the ready screen: true when it has just arrived there (the caller fetches
    // billing), false while it is still the same session.
    bool begin();
    // The session left the ready screen: its sensitive state is cleared when it was there.
    void leave();
    // The session ends without clearing anything (the caller clears at its own moment).
    void end() { m_active = false; }
    // Whether the engine's `state`, seen for the first time, is a dictation of the ready session
    // that has just finished (the caller fetches the usage).
    bool finishesDictation(const DictationState& state);

private:
    std::shared_ptr<ProductBillingControlling> m_billing;
    bool m_active = false;
    std::optional<DictationState> m_lastState;
};

} // namespace vantro
