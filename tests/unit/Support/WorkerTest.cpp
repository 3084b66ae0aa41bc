#include "Support/Worker.h"
#include "Support/CancellationError.h"
#include "Support/EventLoopThread.h"
#include "Support/MainThread.h"
#include "Support/ProcessHardening.h"

#include "support/EventLoop.h"
#include "support/ProcessThreads.h"

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace vantro {
namespace {

using test::runUntil;
using test::runUntilFinished;
using test::threadsNamed;

TEST(WorkerTest, JobsRunOffTheMainThreadInOrderAndTheirOutcomeComesBack)
{
    Worker worker(QStringLiteral("test-worker"));
    auto order = std::make_shared<std::vector<int>>();
    auto mutex = std::make_shared<std::mutex>();
    const QThread* const main = QThread::currentThread();

    for (int i = 0; i < 3; ++i) {
        worker.post([order, mutex, i] {
            std::lock_guard lock(*mutex);
            order->push_back(i);
        });
    }
    std::function<bool()> offMain = [main] { return QThread::currentThread() != main; };
    EXPECT_TRUE(runUntilFinished(worker.run(offMain)));
    {
        std::lock_guard lock(*mutex);
        EXPECT_EQ(*order, (std::vector<int> { 0, 1, 2 })) << "a job runs after every job given before it";
    }

    std::function<void()> failing = [] { throw std::runtime_error("disk full"); };
    EXPECT_THROW(runUntilFinished(worker.run(failing)), std::runtime_error);
}

TEST(WorkerTest, AStopWhileTheJobBlocksResumesTheCallerAtOnceAndDropsTheOutcome)
{
    Worker worker;
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::function<int()> blocked = [released, finished] {
        released.wait();
        finished->store(true);
        return 7;
    };
    std::stop_source stop;
    auto waiting = worker.run(blocked, stop.get_token());

    QElapsedTimer elapsed;
    elapsed.start();
    QTimer::singleShot(20, [&stop] { stop.request_stop(); });
    EXPECT_THROW(runUntilFinished(std::move(waiting)), CancellationError);
    EXPECT_LT(elapsed.elapsed(), 1000);
    EXPECT_FALSE(finished->load()) << "the job is still blocked";

    release->set_value();
    EXPECT_TRUE(runUntil([&] { return finished->load(); }));
    test::runFor(20ms); // its dropped outcome arrives and harms nothing
}

TEST(WorkerTest, DestroyingTheWorkerDoesNotWaitAndTheJobsGivenStillRun)
{
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto ran = std::make_shared<std::atomic<int>>(0);
    QElapsedTimer elapsed;
    {
        Worker worker;
        worker.post([released, ran] {
            released.wait();
            ++*ran;
        });
        worker.post([ran] { ++*ran; });
        elapsed.start();
    }
    EXPECT_LT(elapsed.elapsed(), 500);
    EXPECT_EQ(ran->load(), 0);
    release->set_value();
    EXPECT_TRUE(runUntil([&] { return ran->load() == 2; }));
}

TEST(WorkerTest, TheThreadStartsWithTheFirstJobOnceAndCarriesTheName)
{
    const QString name = QStringLiteral("lazy-worker");
    {
        Worker idle(name);
        EXPECT_EQ(threadsNamed(name), 0) << "a worker that was given nothing has no thread";
    }
    Worker worker(name);
    std::vector<std::thread> posters;
    auto ran = std::make_shared<std::atomic<int>>(0);
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    // Several threads give the first jobs at once: one thread is started for all of them.
    for (int i = 0; i < 4; ++i)
        posters.emplace_back([&worker, ran, released] {
            worker.post([ran, released] {
                released.wait();
                ++*ran;
            });
        });
    for (std::thread& poster : posters)
        poster.join();
    EXPECT_TRUE(runUntil([&] { return threadsNamed(name) == 1; }));
    release->set_value();
    EXPECT_TRUE(runUntil([&] { return ran->load() == 4; }));
    EXPECT_EQ(threadsNamed(name), 1);
}

// A worker keeps no thread it does not use: the thread ends after a while with nothing to do,
// the next job starts another, and the quit still closes that worker, though no thread of it
// runs then.
TEST(WorkerTest, AThreadWithNothingToDoEndsAndTheNextJobStartsAnother)
{
    const QString name = QStringLiteral("idle-worker");
    Worker worker(name, 50ms);
    auto order = std::make_shared<std::vector<int>>();
    worker.post([order] { order->push_back(1); });
    EXPECT_TRUE(runUntil([&] { return threadsNamed(name) == 0; })) << "an idle worker kept its thread";

    std::function<int()> next = [order] {
        order->push_back(2);
        return static_cast<int>(order->size());
    };
    EXPECT_EQ(runUntilFinished(worker.run(next)), 2) << "the next job ran on no thread, or out of order";
    EXPECT_TRUE(runUntil([&] { return threadsNamed(name) == 0; }));

    Worker::joinAll();
    // Threads start inside post(): one that started would be there now.
    worker.post([order] { order->push_back(3); });
    EXPECT_EQ(threadsNamed(name), 0) << "a worker the quit closed started a thread";
}

// At quit every worker thread ends before the application object goes: joinAll() waits for
// the jobs already given (those of a worker already destroyed included), and a worker whose
// thread it ended takes no more. Nothing else in this suite keeps a worker across tests, so
// joining them all here touches no other test.
TEST(WorkerTest, JoinAllWaitsForTheJobsGivenAndTheWorkersTakeNoMore)
{
    const QString name = QStringLiteral("joined-worker");
    auto ran = std::make_shared<std::atomic<int>>(0);
    const auto slowJob = [ran] {
        std::this_thread::sleep_for(200ms);
        ++*ran;
    };
    auto kept = std::make_unique<Worker>(name);
    kept->post(slowJob);
    kept->post([ran] { ++*ran; });
    {
        Worker destroyed(name);
        destroyed.post(slowJob);
    }
    ASSERT_TRUE(runUntil([&] { return threadsNamed(name) == 2; }));
    ASSERT_LT(ran->load(), 3) << "the jobs ended before the join: it proves nothing";

    Worker::joinAll();
    EXPECT_EQ(ran->load(), 3) << "the join returned before the jobs given had run";
    EXPECT_EQ(threadsNamed(name), 0) << "a worker thread outlived the join";

    // The kept worker's thread has ended: what it is given now is dropped, and no thread starts.
    kept->post([ran] { ++*ran; });
    test::runFor(50ms);
    EXPECT_EQ(ran->load(), 3);
    EXPECT_EQ(threadsNamed(name), 0);
    kept.reset();

    // A worker made afterwards has a thread of its own again.
    Worker later(name);
    std::function<int()> answer = [] { return 42; };
    EXPECT_EQ(runUntilFinished(later.run(answer)), 42);
}

TEST(MainThreadTest, OnMainThreadQueuesFromAnyThreadAndSkipsADestroyedContext)
{
    EXPECT_TRUE(isMainThread());
    std::vector<std::string> ran;
    auto context = std::make_unique<QObject>();
    std::thread other([&] {
        EXPECT_FALSE(isMainThread());
        onMainThread([&] { ran.push_back(isMainThread() ? "plain on main" : "plain elsewhere"); });
        onMainThread(context.get(), [&] { ran.push_back("context alive"); });
    });
    other.join();
    onMainThread([&] { ran.push_back("queued, not run inline"); });
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(runUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<std::string> { "plain on main", "context alive", "queued, not run inline" }));

    onMainThread(context.get(), [&] { ran.push_back("context gone"); });
    context.reset();
    test::runFor(20ms);
    EXPECT_EQ(ran.size(), 3u);
}

// Waits for the main thread, in the tests below, from another thread: the answer, or nothing
// once the deadline came first (the main thread was busy), and the function still runs later.
TEST(MainThreadTest, RunOnMainThreadWithinWaitsForTheMainThreadAtMostItsTime)
{
    EXPECT_TRUE(runOnMainThreadWithin([] {}, 0ms)) << "on the main thread it runs inside the call";

    auto ranOnMain = std::make_shared<std::atomic<bool>>(false);
    std::future<bool> answered = std::async(std::launch::async, [ranOnMain] {
        return runOnMainThreadWithin([ranOnMain] { ranOnMain->store(isMainThread()); }, 5000ms);
    });
    EXPECT_TRUE(runUntil([&] { return answered.wait_for(0ms) == std::future_status::ready; }));
    EXPECT_TRUE(answered.get());
    EXPECT_TRUE(ranOnMain->load());

    // The main thread does not turn its loop for a while: the caller gives up at its deadline.
    auto late = std::make_shared<std::atomic<bool>>(false);
    QElapsedTimer elapsed;
    elapsed.start();
    std::future<bool> refused = std::async(
        std::launch::async, [late] { return runOnMainThreadWithin([late] { late->store(true); }, 50ms); });
    EXPECT_FALSE(refused.get());
    EXPECT_LT(elapsed.elapsed(), 1000);
    EXPECT_FALSE(late->load());
    EXPECT_TRUE(runUntil([&] { return late->load(); })) << "the function still runs once the loop turns";
}

// An object given to an event-loop thread answers its signals and queued calls there, in the
// order given; the handle's going deletes it on that thread without waiting, and the join at
// quit ends the thread.
TEST(EventLoopThreadTest, AdoptedObjectsLiveOnTheThreadAndGoWithTheHandle)
{
    const QString name = QStringLiteral("loop-thread");
    auto handle = std::make_unique<EventLoopThread>(name);
    auto* object = new QObject;
    auto destroyedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
    QObject::connect(object, &QObject::destroyed, [destroyedOn] { destroyedOn->store(QThread::currentThread()); });
    handle->adopt(object);
    EXPECT_EQ(object->thread(), handle->thread());
    EXPECT_TRUE(runUntil([&] { return threadsNamed(name) == 1; }));

    auto order = std::make_shared<std::vector<int>>();
    auto ranOn = std::make_shared<std::atomic<QThread*>>(nullptr);
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    QMetaObject::invokeMethod(object, [order, released] { released.wait(); order->push_back(1); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(object, [order, ranOn] {
        order->push_back(2);
        ranOn->store(QThread::currentThread());
    }, Qt::QueuedConnection);

    QThread* const thread = handle->thread();
    QElapsedTimer elapsed;
    elapsed.start();
    handle.reset();
    EXPECT_LT(elapsed.elapsed(), 500) << "the handle's going waited for the thread";
    EXPECT_EQ(destroyedOn->load(), nullptr) << "deleted before the calls given before it ran";
    release->set_value();
    EXPECT_TRUE(runUntil([&] { return destroyedOn->load() != nullptr; }));
    EXPECT_EQ(destroyedOn->load(), thread);
    EXPECT_EQ(ranOn->load(), thread);
    EXPECT_EQ(*order, (std::vector<int> { 1, 2 }));

    EventLoopThread::joinAll();
    EXPECT_EQ(threadsNamed(name), 0) << "the thread outlived the join";
}

// The quit joins a loop thread while a job still runs there, and that job lets the handle go (it
// held the last reference to the handle's owner) and releases an object of its own with
// deleteLater(): both go on the thread before the join returns, though their deletion was asked
// for after the quit had asked the loop to end. A handle still held at quit keeps its objects
// until it goes.
TEST(EventLoopThreadTest, ObjectsReleasedWhileTheQuitJoinsAreDestroyedBeforeItReturns)
{
    const QString name = QStringLiteral("quitting-loop");
    auto handle = std::make_shared<EventLoopThread>(name);
    auto kept = std::make_unique<EventLoopThread>(name);
    QThread* const thread = handle->thread();
    std::map<std::string, std::shared_ptr<std::atomic<QThread*>>> destroyedOn;
    const auto watch = [&destroyedOn](QObject* object, const std::string& what) {
        auto on = std::make_shared<std::atomic<QThread*>>(nullptr);
        QObject::connect(object, &QObject::destroyed, [on] { on->store(QThread::currentThread()); });
        destroyedOn[what] = on;
    };
    auto* adopted = new QObject;
    watch(adopted, "adopted by the handle");
    handle->adopt(adopted);
    auto* released = new QObject;
    watch(released, "released by the job");
    released->moveToThread(thread);
    auto* stays = new QObject;
    watch(stays, "adopted by the handle kept");
    kept->adopt(stays);

    auto joinBegun = std::make_shared<std::promise<void>>();
    std::shared_future<void> begun = joinBegun->get_future().share();
    QMetaObject::invokeMethod(
        released,
        [held = std::move(handle), begun, released]() mutable {
            begun.wait();
            held.reset();
            released->deleteLater();
        },
        Qt::QueuedConnection);
    // The join posts its end of the loop at once; the job goes on a moment later, behind it.
    std::thread releaseSoon([joinBegun] {
        std::this_thread::sleep_for(100ms);
        joinBegun->set_value();
    });
    EventLoopThread::joinAll();
    releaseSoon.join();

    // QThread's wait ends just before the thread itself does.
    EXPECT_TRUE(runUntil([&] { return threadsNamed(name) == 0; })) << "a loop thread outlived the join";
    for (const char* what : { "adopted by the handle", "released by the job" })
        EXPECT_EQ(destroyedOn[what]->load(), thread) << what << ": not destroyed on its thread by the join";
    EXPECT_EQ(destroyedOn["adopted by the handle kept"]->load(), nullptr) << "deleted under its holder";
    kept.reset();
    EXPECT_EQ(destroyedOn["adopted by the handle kept"]->load(), QThread::currentThread());
}

TEST(ProcessHardeningTest, DisablingCoreDumpsMakesTheProcessUndumpable)
{
    // In a child, so the test process keeps its own setting.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool accepted = disableCoreDumps();
        _exit(accepted && prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1) << "the parent is untouched";
}

} // namespace
} // namespace vantro
