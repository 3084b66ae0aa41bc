#include "Support/MainThread.h"
#include "Support/CancellationError.h"
#include "Support/Worker.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stop_token>

namespace vantro {
namespace {

// The application's exit: its loop has ended, and a read still waiting on a worker is told to
// stop as its owner goes. The stop queues the resume; one turn of the queue must end the wait,
// or the coroutine (and everything its frame holds) stays allocated until the process dies.
TEST(MainThreadTest, AWaitStoppedAfterTheLoopEndedUnwindsInTheLastTurn)
{
    auto worker = std::make_unique<Worker>(QStringLiteral("slow-audio-server"));
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::stop_source lifetime;
    auto held = std::make_shared<int>(7);
    bool cancelled = false;

    auto waiting = [](Worker& worker, std::shared_future<void> released, std::stop_token token,
                       std::shared_ptr<int> held, bool& cancelled) -> QCoro::Task<> {
        try {
            co_await worker.run<int>(
                [released] {
                    released.wait();
                    return 1;
                },
                token);
        } catch (const CancellationError&) {
            cancelled = true;
        }
        held.reset();
    }(*worker, released, lifetime.get_token(), held, cancelled);

    lifetime.request_stop();
    EXPECT_FALSE(waiting.isReady()) << "a stop never resumes inside request_stop()";
    runQueuedMainThreadWork();
    EXPECT_TRUE(waiting.isReady()) << "the queued resume did not run";
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(held.use_count(), 1) << "the frame still holds what it captured";

    release->set_value();
    worker.reset();
}

} // namespace
} // namespace vantro
