/*
 * Counts the slots in use for each host and queues callers once a host has none free. A slot given
 * back goes straight to the first waiter, or lowers the count when nobody waits. Slots and
 * suspended waits reach the limit through a weak pointer, so either may outlast it.
 */
#include "CustomAI/CustomAIHostConnectionLimit.h"

#include <algorithm>

namespace vantro {

CustomAIHostConnectionLimit::CustomAIHostConnectionLimit(int perHost)
    : m_perHost(perHost)
    , m_self(std::make_shared<CustomAIHostConnectionLimit*>(this))
{
}

CustomAIHostConnectionLimit::Slot::Slot(std::weak_ptr<CustomAIHostConnectionLimit*> owner, QString host)
    : m_owner(std::move(owner))
    , m_host(std::move(host))
{
}

// The moved-from slot loses its owner, so its destructor releases nothing and one acquire gives
// one release.
CustomAIHostConnectionLimit::Slot::Slot(Slot&& other) noexcept
    : m_owner(std::exchange(other.m_owner, {}))
    , m_host(std::move(other.m_host))
{
}

CustomAIHostConnectionLimit::Slot::~Slot()
{
    if (const auto owner = m_owner.lock())
        (*owner)->release(m_host);
}

QCoro::Task<CustomAIHostConnectionLimit::Slot> CustomAIHostConnectionLimit::acquire(
    QString host, std::stop_token token)
{
    throwIfCancelled(token);
    Host& entry = m_hosts[host];
    if (entry.inUse < m_perHost) {
        ++entry.inUse;
        co_return Slot(m_self, host);
    }
    const Waiter waiter = std::make_shared<detail::TaskState<void>>();
    entry.waiters.push_back(waiter);
    // Copied before suspending, because the limit may be destroyed during the wait and its members
    // must not be touched then.
    const std::weak_ptr<CustomAIHostConnectionLimit*> self = m_self;
    try {
        co_await waiter->wait(token);
    } catch (...) {
        const auto owner = self.lock();
        if (owner) {
            if (waiter->isFinished()) {
                // A slot was handed over just as the wait was cancelled: give it on.
                (*owner)->release(host);
            } else {
                std::erase((*owner)->m_hosts[host].waiters, waiter);
            }
        }
        throw;
    }
    // The releasing slot handed its place over: the count already includes this one.
    co_return Slot(self, host);
}

void CustomAIHostConnectionLimit::release(const QString& host)
{
    Host& entry = m_hosts[host];
    // With two slots in use and one waiter, this release leaves the count at 2 and the next lowers
    // it to 1.
    if (!entry.waiters.empty()) {
        const Waiter next = entry.waiters.front();
        entry.waiters.pop_front();
        next->finish({});
        return;
    }
    entry.inUse = std::max(0, entry.inUse - 1);
}

} // namespace vantro
