#include "Dictation/MainThreadDelivery.h"
#include "support/EventLoop.h"
#include "support/Gate.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vantro {
namespace {

struct Delivery {
    QThread* thread = nullptr;
    QString text;
};

// The receiver: records where and what it received, after passing `gate` when one is given.
QCoro::Task<> receive(std::vector<Delivery>* deliveries, test::Gate* gate, QString text)
{
    if (gate)
        co_await gate->wait();
    deliveries->push_back({ QThread::currentThread(), std::move(text) });
}

TEST(MainThreadDeliveryTest, AReportFromAnotherThreadRunsLaterOnTheMainThread)
{
    std::vector<Delivery> deliveries;
    bool returnedAtOnce = false;
    std::thread reporter([&] {
        QCoro::Task<> delivering = deliverOnMainThread(
            &receive, &deliveries, static_cast<test::Gate*>(nullptr), QStringLiteral("partial"));
        returnedAtOnce = delivering.isReady();
    });
    reporter.join();
    // The main thread has not turned its loop since: nothing may have run yet.
    EXPECT_TRUE(returnedAtOnce);
    EXPECT_TRUE(deliveries.empty());

    ASSERT_TRUE(test::runUntil([&] { return !deliveries.empty(); }));
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(deliveries[0].text, QStringLiteral("partial"));
}

TEST(MainThreadDeliveryTest, AReportOnTheMainThreadIsAwaitedInPlace)
{
    std::vector<Delivery> deliveries;
    test::Gate gate;
    QCoro::Task<> delivering
        = deliverOnMainThread(&receive, &deliveries, &gate, QStringLiteral("organizing"));
    // The receiver runs inside the call, up to its own suspension, and the delivery waits
    // for it to end.
    EXPECT_EQ(gate.waitingCount(), 1u);
    EXPECT_FALSE(delivering.isReady());

    gate.open();
    test::runUntilFinished(std::move(delivering));
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].thread, QThread::currentThread());
    EXPECT_EQ(deliveries[0].text, QStringLiteral("organizing"));
}

} // namespace
} // namespace vantro
