#pragma once

#include "Support/Clock.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

namespace vantro {

// Holds every quit request until the application's termination work has finished once, or
// until its bound has passed, whichever comes first. A request before any termination
// handler exists, or after the quit was granted, is granted at once; a request while the
// handler runs starts nothing new, the one reply answers it too. No outcome of the handler
// refuses a quit, and work still running at the bound is left unfinished. Main thread.
class DeferredQuit final : public QObject {
    Q_OBJECT

public:
    using TerminationHandler = std::function<QCoro::Task<>()>;
    // Lets the quit proceed.
    using Reply = std::function<void()>;

    // `bound`: how long the termination work may hold a quit, measured on `clock`.
    DeferredQuit(Reply reply, Clock::Duration bound, std::shared_ptr<Clock> clock, QObject* parent = nullptr);
    ~DeferredQuit() override;

    void setTerminationHandler(TerminationHandler handler) { m_handler = std::move(handler); }
    void requestQuit();

    bool isTerminationInFlight() const { return m_inFlight; }
    bool isTerminationCompleted() const { return m_completed; }

private:
    static QCoro::Task<> run(QPointer<DeferredQuit> self, TerminationHandler handler);
    // The first of the handler's end and the bound.
    void grant();

    Reply m_reply;
    const Clock::Duration m_bound;
    const std::shared_ptr<Clock> m_clock;
    std::unique_ptr<Clock::Alarm> m_boundAlarm;
    TerminationHandler m_handler;
    bool m_inFlight = false;
    bool m_completed = false;
};

} // namespace vantro
