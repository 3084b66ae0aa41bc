#pragma once

#include "Support/Task.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <deque>
#include <memory>
#include <stop_token>

namespace vantro {

// At most `perHost` requests in flight to one host at a time; the others wait their turn in
// arrival order. With no more requests than that, the network layer never needs more
// connections to the host than that. Main thread only.
class CustomAIHostConnectionLimit {
public:
    explicit CustomAIHostConnectionLimit(int perHost);

    // Holds one slot for its host until destroyed.
    class Slot {
    public:
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&&) = delete;
        ~Slot();

    private:
        friend class CustomAIHostConnectionLimit;
        Slot(std::weak_ptr<CustomAIHostConnectionLimit*> owner, QString host);

        std::weak_ptr<CustomAIHostConnectionLimit*> m_owner;
        QString m_host;
    };

    // Waits for a free slot of `host`; stopping `token` ends the wait with CancellationError.
    QCoro::Task<Slot> acquire(QString host, std::stop_token token);

    int inUse(const QString& host) const { return m_hosts.value(host).inUse; }

private:
    using Waiter = std::shared_ptr<detail::TaskState<void>>;
    struct Host {
        int inUse = 0;
        std::deque<Waiter> waiters;
    };

    void release(const QString& host);

    const int m_perHost;
    QHash<QString, Host> m_hosts;
    // Slots outlive nothing they should not: they reach the limit through this.
    std::shared_ptr<CustomAIHostConnectionLimit*> m_self;
};

} // namespace vantro
