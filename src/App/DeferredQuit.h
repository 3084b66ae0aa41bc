#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>

namespace vantro {

// Holds every quit request until the application's termination work has finished once.
// A request before any termination handler exists, or after the handler finished, is granted
// at once; a request while the handler runs starts nothing new, the one reply answers it too.
// No outcome of the handler refuses a quit. Main thread.
class DeferredQuit final : public QObject {
    Q_OBJECT

public:
    using TerminationHandler = std::function<QCoro::Task<>()>;
    // Lets the quit proceed; QCoreApplication::exit(0) when none is given.
    using Reply = std::function<void()>;

    explicit DeferredQuit(Reply reply = {}, QObject* parent = nullptr);

    void setTerminationHandler(TerminationHandler handler) { m_handler = std::move(handler); }
    void requestQuit();

    bool isTerminationInFlight() const { return m_inFlight; }
    bool isTerminationCompleted() const { return m_completed; }

private:
    static QCoro::Task<> run(QPointer<DeferredQuit> self, TerminationHandler handler);

    Reply m_reply;
    TerminationHandler m_handler;
    bool m_inFlight = false;
    bool m_completed = false;
};

} // namespace vantro
