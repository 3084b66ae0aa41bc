#pragma once

#include "Dictation/AppDependencies.h"
#include "Dictation/ContinuousDictationClock.h"
#include "Support/FakeClock.h"
#include "support/EventLoop.h"
#include "Support/FakeCallLog.h"
#include "Diagnostics/FakeDiagnosticIncidentRecorder.h"
#include "Domain/FakeDictationAudioCapture.h"
#include "Domain/FakeDictationStreamingClient.h"
#include "Domain/FakeDictationTargetHandler.h"
#include "Dictation/FakeFinalTextPreparer.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <vector>

namespace vantro::test {

// The fakes at the dictation engine's edges, for whatever a test builds over the engine: every
// capture and client the engine asks for is kept (the last ones are capture() and client()),
// and the session factory can be held at a gate or made to fail.
class EngineFakesFixture : public ::testing::Test {
protected:
    // The engine stops its tasks and abandons its capture and client when it goes; let them
    // wind down before the fakes they hold go too. The test's gates are gone by now.
    void TearDown() override
    {
        for (const auto& capture : captures)
            capture->detachGates();
        for (const auto& client : clients)
            client->detachGates();
        preparer->gate = nullptr;
        destroyEngine();
        runOneTurn();
        runOneTurn();
    }

    // Destroys what the test built over the fakes.
    virtual void destroyEngine() = 0;

    // The engine's dependencies, each capture and session made from the fakes here.
    AppDependencies engineDependencies()
    {
        return AppDependencies {
            [this] { return makeCapture(); },
            [this] { return makeSession(); },
            target,
            preparer,
            dictationClock,
            maximumDuration,
        };
    }

    std::shared_ptr<FakeDictationAudioCapture> makeCapture()
    {
        auto capture = std::make_shared<FakeDictationAudioCapture>(log, captureOptions);
        captures.push_back(capture);
        return capture;
    }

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

    FakeDictationAudioCapture& capture() { return *captures.back(); }
    FakeDictationStreamingClient& client() { return *clients.back(); }

    std::shared_ptr<FakeCallLog> log = std::make_shared<FakeCallLog>();
    FakeContinuousClock clock;
    std::shared_ptr<DictationClock> dictationClock = std::make_shared<ContinuousDictationClock>(clock);
    std::shared_ptr<FakeDictationTargetHandler> target = std::make_shared<FakeDictationTargetHandler>(log);
    std::shared_ptr<FakeFinalTextPreparer> preparer = std::make_shared<FakeFinalTextPreparer>(log);
    std::shared_ptr<FakeDiagnosticIncidentRecorder> recorder
        = std::make_shared<FakeDiagnosticIncidentRecorder>();
    std::chrono::nanoseconds maximumDuration = std::chrono::seconds(300);

    FakeDictationAudioCapture::Options captureOptions;
    FakeDictationStreamingClient::Options clientOptions;
    Gate* sessionGate = nullptr;
    std::exception_ptr sessionError;
    QString accessToken = QStringLiteral("token-1");
    DictationBackend backend = DictationBackend::vantroCloud;

    std::vector<std::shared_ptr<FakeDictationAudioCapture>> captures;
    std::vector<std::shared_ptr<FakeDictationStreamingClient>> clients;
};

} // namespace vantro::test
