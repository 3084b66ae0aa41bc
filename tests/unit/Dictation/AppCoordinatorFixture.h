#pragma once

#include "Dictation/AppCoordinator.h"
#include "support/DictationPrinters.h"
#include "support/EngineFakesFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace vantro::test {

// An engine over fakes: every capture and client it builds is kept, the states it
// publishes are recorded, and the handlers count their calls.
class AppCoordinatorFixture : public EngineFakesFixture {
protected:
    void destroyEngine() override { engine.reset(); }

    void makeEngine(
        DictationMode mode = DictationMode::smart, DictationState initialState = DictationState::idle())
    {
        engine = std::make_unique<AppCoordinator>(
            engineDependencies(), std::move(initialState), mode, recorder,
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
        QObject::connect(
            engine.get(), &AppCoordinator::stateChanged, [this] { published.push_back(engine->state()); });
    }

    // Runs a command to its end.
    template <typename T> T run(QCoro::Task<T> task) { return runUntilFinished(std::move(task)); }

    // Starts an insertion dictation and checks that it listens.
    void startListening()
    {
        run(engine->toggle());
        ASSERT_EQ(engine->state(), DictationState::listening({}));
    }

    std::vector<DictationState> published;
    std::vector<DictationAvailability> authenticationCalls;
    int quotaCalls = 0;

    std::unique_ptr<AppCoordinator> engine;
};

} // namespace vantro::test
