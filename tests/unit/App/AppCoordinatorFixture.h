/*
 * Builds an AppCoordinator over fakes and gives tests the means to drive it and to look at its
 * effects. A test sets options, gates or errors first, calls makeEngine(), and then runs the
 * engine's coroutines with run() while it moves the fake clock by hand. The capture, client,
 * target and preparer write to one shared log, so calls can be counted across them. Captures and
 * clients can still be inspected after the engine has let go of them.
 */
#pragma once

#include "App/AppCoordinator.h"
#include "App/ContinuousDictationClock.h"
#include "Support/FakeClock.h"
#include "support/DictationPrinters.h"
#include "support/EventLoop.h"
#include "support/FakeCallLog.h"
#include "support/FakeDiagnosticIncidentRecorder.h"
#include "support/FakeDictationAudioCapture.h"
#include "support/FakeDictationStreamingClient.h"
#include "support/FakeDictationTargetHandler.h"
#include "support/FakeFinalTextPreparer.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace vantro::test {

// An engine over fakes: every capture and client it builds is kept, the states it
// publishes are recorded, and the handlers count their calls.
class AppCoordinatorFixture : public ::testing::Test {
protected:
    // The engine stops its tasks and abandons its capture and client when it goes; let them
    // wind down before the fakes they hold go too. The test's gates are gone by now.
    void TearDown() override
    {
        // Comes before the engine is destroyed: winding down could otherwise make a fake touch a
        // gate that was a local of the finished test.
        for (const auto& capture : captures)
            capture->detachGates();
        for (const auto& client : clients)
            client->detachGates();
        preparer->gate = nullptr;
        engine.reset();
        // The first turn runs what the destruction has queued, and the second what that work
        // queues in its turn.
        runOneTurn();
        runOneTurn();
    }

    // The target, the preparer and maximumDuration are read here, so replacing them later has no
    // effect on this engine. captureOptions and clientOptions are read when a factory runs and may
    // still change until the dictation starts.
    void makeEngine(DictationMode mode = DictationMode::smart, DictationState initialState = DictationState::idle())
    {
        AppDependencies dependencies {
            [this] {
                auto capture = std::make_shared<FakeDictationAudioCapture>(log, captureOptions);
                captures.push_back(capture);
                return capture;
            },
            [this] { return makeSession(); },
            target,
            preparer,
            dictationClock,
            maximumDuration,
        };
        engine = std::make_unique<AppCoordinator>(
            std::move(dependencies), std::move(initialState), mode, recorder,
            [this]() -> QCoro::Task<> {
                log->add("handler.quota");
                ++quotaCalls;
                co_return;
            },
            [this](DictationAvailability availability) -> QCoro::Task<> {
                log->add("handler.authentication");
                authenticationCalls.push_back(availability);
                co_return;
            });
        // Connected after construction, so published does not contain the initial state unless the
        // engine enters it again later.
        QObject::connect(engine.get(), &AppCoordinator::stateChanged, [this] { published.push_back(engine->state()); });
    }

    // Logs first, then waits, then fails. A test can thus see that a session was asked for while
    // the gate still holds it, and can combine the gate with an error to get a late failure. On an
    // error no client is built, and clients stays as it was.
    QCoro::Task<DictationStreamingSession> makeSession()
    {
        log->add("session.factory");
        if (sessionGate)
            co_await sessionGate->wait();
        if (sessionError)
            std::rethrow_exception(sessionError);
        auto client = std::make_shared<FakeDictationStreamingClient>(log, clientOptions);
        clients.push_back(client);
        co_return DictationStreamingSession { client, accessToken, backend };
    }

    // Runs a command to its end.
    template <typename T>
    T run(QCoro::Task<T> task)
    {
        return runUntilFinished(std::move(task));
    }

    // Starts an insertion dictation and checks that it listens.
    void startListening()
    {
        // A failed assertion leaves only this helper, not the test that called it.
        run(engine->toggle());
        ASSERT_EQ(engine->state(), DictationState::listening({}));
    }

    // Returns the newest one. The engine must have built a capture or client already, since back()
    // on an empty vector is undefined.
    FakeDictationAudioCapture& capture() { return *captures.back(); }
    FakeDictationStreamingClient& client() { return *clients.back(); }

    // Declared first because the fakes below receive it in their initialisers, and members are
    // initialised in the order of declaration.
    std::shared_ptr<FakeCallLog> log = std::make_shared<FakeCallLog>();
    FakeContinuousClock clock;
    // Built over clock, so it must stay below it. Advancing clock is what moves the engine's time.
    std::shared_ptr<DictationClock> dictationClock = std::make_shared<ContinuousDictationClock>(clock);
    std::shared_ptr<FakeDictationTargetHandler> target = std::make_shared<FakeDictationTargetHandler>(log);
    std::shared_ptr<FakeFinalTextPreparer> preparer = std::make_shared<FakeFinalTextPreparer>(log);
    std::shared_ptr<FakeDiagnosticIncidentRecorder> recorder = std::make_shared<FakeDiagnosticIncidentRecorder>();
    std::chrono::nanoseconds maximumDuration = std::chrono::seconds(300);

    FakeDictationAudioCapture::Options captureOptions;
    FakeDictationStreamingClient::Options clientOptions;
    Gate* sessionGate = nullptr;
    std::exception_ptr sessionError;
    QString accessToken = QStringLiteral("token-1");
    DictationBackend backend = DictationBackend::vantroCloud;

    std::vector<std::shared_ptr<FakeDictationAudioCapture>> captures;
    std::vector<std::shared_ptr<FakeDictationStreamingClient>> clients;
    std::vector<DictationState> published;
    std::vector<DictationAvailability> authenticationCalls;
    int quotaCalls = 0;

    // Declared last so that it is destroyed first, while the fakes and the clock it uses still
    // exist.
    std::unique_ptr<AppCoordinator> engine;
};

} // namespace vantro::test
