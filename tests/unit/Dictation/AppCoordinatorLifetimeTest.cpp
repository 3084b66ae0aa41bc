#include "AppCoordinatorFixture.h"
#include "EngineSuspensionPoint.h"

#include "Streaming/RealtimeDictationError.h"

namespace vantro::test {
namespace {

struct LifetimeCase {
    const char* name;
    HeldAt point;
    // What reaches the collaborators once the engine is gone: the abandoned capture and
    // client, or the rest of a teardown that was already under way.
    std::vector<std::string> callsAfterDestruction;
};

class AppCoordinatorLifetimeTest : public AppCoordinatorFixture,
                                   public ::testing::WithParamInterface<LifetimeCase> { };

// Under the sanitizers, a suspended operation that resumed on the destroyed engine (or on
// anything it owned) fails this test; so does one that never ends, through the collaborators
// it would keep alive.
TEST_P(AppCoordinatorLifetimeTest, DestroyingTheEngineWhileSuspendedEndsEveryOperationCleanly)
{
    const LifetimeCase& c = GetParam();
    Gate gate;
    holdAt(c.point, gate, captureOptions, clientOptions, sessionGate, preparer.get(), target.get());
    makeEngine();

    QCoro::Task<> command = [&]() -> QCoro::Task<> {
        switch (c.point) {
        case HeldAt::preflight:
        case HeldAt::sessionFactory:
        case HeldAt::captureStart:
        case HeldAt::clientStart:
            return engine->toggle();
        case HeldAt::clientSend:
            startListening();
            capture().stream().push(FakeDictationAudioCapture::makeFrame(0, 3200));
            return engine->toggle(); // the stop waits for the pump held in send()
        case HeldAt::captureStop:
        case HeldAt::finishResult:
        case HeldAt::prepare:
            startListening();
            return engine->toggle();
        case HeldAt::captureCancel:
        case HeldAt::clientCancel:
            // A failing start tears the dictation down through the cancel path.
            clientOptions.startError = std::make_exception_ptr(
                RealtimeDictationError(RealtimeDictationError::Code::tooManyRequests));
            return engine->toggle();
        }
        return engine->toggle();
    }();
    ASSERT_TRUE(runUntil([&] { return gate.waitingCount() == 1; }));

    const std::size_t beforeDestruction = log->size();
    engine.reset();
    runOneTurn();
    gate.open();
    runUntilFinished(std::move(command));
    runOneTurn();
    runOneTurn();

    EXPECT_EQ(log->since(beforeDestruction), c.callsAfterDestruction);
    // Nothing of the dictation is still held: every operation that held the capture or the
    // client has ended.
    for (const auto& held : captures)
        EXPECT_EQ(held.use_count(), 1);
    for (const auto& held : clients)
        EXPECT_EQ(held.use_count(), 1);
}

INSTANTIATE_TEST_SUITE_P(SuspensionPoints, AppCoordinatorLifetimeTest,
    ::testing::Values(
        // The target captured for a press whose engine went meanwhile is given back.
        LifetimeCase { "targetCapture", HeldAt::targetCapture, { "target.discard" } },
        LifetimeCase { "preflight", HeldAt::preflight, { "capture.cancel" } },
        LifetimeCase { "sessionFactory", HeldAt::sessionFactory, { "capture.cancel" } },
        LifetimeCase { "captureStart", HeldAt::captureStart, { "capture.cancel", "client.cancel" } },
        LifetimeCase { "clientStart", HeldAt::clientStart, { "capture.cancel", "client.cancel" } },
        LifetimeCase { "clientSend", HeldAt::clientSend, { "capture.cancel", "client.cancel" } },
        LifetimeCase { "captureStop", HeldAt::captureStop, { "capture.cancel", "client.cancel" } },
        LifetimeCase { "finishResult", HeldAt::finishResult, { "capture.cancel", "client.cancel" } },
        LifetimeCase { "prepare", HeldAt::prepare, { "capture.cancel", "client.cancel" } },
        LifetimeCase { "captureCancel", HeldAt::captureCancel, { "client.cancel", "target.discard" } },
        LifetimeCase { "clientCancel", HeldAt::clientCancel, { "target.discard" } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantro::test
