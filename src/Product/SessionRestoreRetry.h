#pragma once

#include "Support/Clock.h"
#include "Support/Task.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QObject;

namespace vantro {

class ContinuousClock;

// Runs the restore of the stored session again after a transient failure: after a back-off
// (firstDelay, then twice as long each time, at most maximumDelay, and never shorter than the
// wait the service asked for), or at once when the network comes back. A retry is pending
// from the failure until a restore decides, and runs only while the owner allows it.
//
// Without a clock nothing is ever retried. Main thread; the pending retry is cancelled by the
// destructor, and one whose owner is gone does nothing.
class SessionRestoreRetry final {
public:
    static constexpr std::chrono::seconds firstDelay { 5 };
    static constexpr std::chrono::seconds maximumDelay { 60 };

    struct Hooks {
        // Whether a retry may run now.
        std::function<bool()> mayRun;
        // Runs the restore and answers whether it failed in a transient way.
        std::function<QCoro::Task<bool>()> restore;
    };

    SessionRestoreRetry(QObject* owner, std::shared_ptr<ContinuousClock> clock, Hooks hooks);
    ~SessionRestoreRetry();
    SessionRestoreRetry(const SessionRestoreRetry&) = delete;
    SessionRestoreRetry& operator=(const SessionRestoreRetry&) = delete;

    bool isPending() const { return m_pending; }
    // A restore is under way, the first one or a retry.
    bool isRestoring() const { return m_isRestoring; }
    void setRestoring(bool restoring) { m_isRestoring = restoring; }
    // The wait the service asked for with the last transient failure.
    void setRequestedWait(std::optional<qint64> seconds) { m_requestedWait = seconds; }
    // A restore failed in a transient way: the next try waits its back-off.
    void schedule();
    // A restore decided: nothing is pending any more (the back-off stays).
    void settle() { m_pending = false; }
    // Nothing is pending and the back-off starts again.
    void cancel();
    void networkRegained();

private:
    void start(Clock::Duration delay);
    static QCoro::Task<> run(QPointer<QObject> owner, SessionRestoreRetry* self, std::stop_token token,
        Clock::Duration delay, std::uint64_t generation);

    QPointer<QObject> m_owner;
    std::shared_ptr<ContinuousClock> m_clock;
    Hooks m_hooks;
    bool m_pending = false;
    bool m_isRestoring = false;
    std::uint64_t m_generation = 0;
    Clock::Duration m_delay = firstDelay;
    std::optional<qint64> m_requestedWait;
    Task<> m_task;
};

} // namespace vantro
