/*
 * Checks awaitSignal, which waits for one emission of a Qt signal and hands its arguments over as
 * the result of a QCoro task. Each test creates the task first, then causes the ending it wants
 * (an emission, a stop request or the sender's destruction), and lets the event loop deliver the
 * outcome through runUntilFinished or runOneTurn. That order matters, since a signal emitted
 * before the wait exists would go unheard.
 */
#include "Support/AwaitSignal.h"
#include "Support/CancellationError.h"

#include "support/EventLoop.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <tuple>

namespace vantro {
namespace {

using test::runOneTurn;
using test::runUntilFinished;

class Emitter : public QObject {
    Q_OBJECT
public:
    void emitAll()
    {
        Q_EMIT nothing();
        Q_EMIT one(QStringLiteral("text"));
        Q_EMIT two(4, QStringLiteral("four"));
    }
Q_SIGNALS:
    void nothing();
    void one(const QString& text);
    void two(int number, const QString& name);
};

TEST(AwaitSignalTest, ReturnsNothingOneValueOrATupleAfterTheEmission)
{
    Emitter emitter;
    auto none = awaitSignal(&emitter, &Emitter::nothing);
    auto single = awaitSignal(&emitter, &Emitter::one);
    auto pair = awaitSignal(&emitter, &Emitter::two);
    emitter.emitAll();
    // All three signals have fired by now, yet the task is still pending: the result arrives in a
    // later turn of the event loop.
    EXPECT_FALSE(single.isReady()) << "the waiter never runs inside the emitter";
    runUntilFinished(std::move(none));
    EXPECT_EQ(runUntilFinished(std::move(single)), QStringLiteral("text"));
    EXPECT_EQ(runUntilFinished(std::move(pair)), std::make_tuple(4, QStringLiteral("four")));
}

TEST(AwaitSignalTest, OnlyTheFirstEmissionCounts)
{
    Emitter emitter;
    auto wait = awaitSignal(&emitter, &Emitter::one);
    Q_EMIT emitter.one(QStringLiteral("first"));
    Q_EMIT emitter.one(QStringLiteral("second"));
    EXPECT_EQ(runUntilFinished(std::move(wait)), QStringLiteral("first"));
}

TEST(AwaitSignalTest, PrivateSignalsHaveNoValue)
{
    QTimer timer;
    timer.setSingleShot(true);
    // QTimer::timeout carries a QPrivateSignal parameter that callers cannot construct, so the
    // task's result must be void and not that type.
    auto wait = awaitSignal(&timer, &QTimer::timeout);
    static_assert(std::is_same_v<decltype(wait), QCoro::Task<void>>);
    timer.start(0);
    runUntilFinished(std::move(wait));
}

TEST(AwaitSignalTest, AStoppedTokenEndsTheWaitWithinOneTurn)
{
    Emitter emitter;
    std::stop_source stop;
    auto wait = awaitSignal(&emitter, &Emitter::one, stop.get_token());
    stop.request_stop();
    runOneTurn();
    ASSERT_TRUE(wait.isReady());
    EXPECT_THROW(runUntilFinished(std::move(wait)), CancellationError);
    Q_EMIT emitter.one(QStringLiteral("late")); // nobody listens any more
    runOneTurn();
}

TEST(AwaitSignalTest, TheSendersDestructionEndsTheWait)
{
    auto emitter = std::make_unique<Emitter>();
    auto wait = awaitSignal(emitter.get(), &Emitter::one);
    emitter.reset();
    EXPECT_THROW(runUntilFinished(std::move(wait)), CancellationError);

}

TEST(AwaitSignalTest, AnEmissionFromAnotherThreadResumesOnTheMainThread)
{
    Emitter emitter;
    Qt::HANDLE resumedOn = nullptr;
    // The lambda captures nothing because the temporary closure dies at the end of this statement
    // while the coroutine lives on; the parameters are kept in the coroutine frame instead.
    auto wait = [](Emitter* emitter, Qt::HANDLE& resumedOn) -> QCoro::Task<QString> {
        auto text = co_await awaitSignal(emitter, &Emitter::one);
        resumedOn = QThread::currentThreadId();
        co_return text;
    }(&emitter, resumedOn);
    std::thread other([&emitter] { Q_EMIT emitter.one(QStringLiteral("from a worker")); });
    // Joining first puts the emission wholly before the main thread's event loop runs, so the
    // resumption has to be handed across threads.
    other.join();
    EXPECT_EQ(runUntilFinished(std::move(wait)), QStringLiteral("from a worker"));
    EXPECT_EQ(resumedOn, QThread::currentThreadId());
}

} // namespace
} // namespace vantro

#include "AwaitSignalTest.moc"
