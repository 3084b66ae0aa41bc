#pragma once

#include "CustomAI/CustomAIASRServing.h"
#include "CustomAI/CustomAIOptimizationServing.h"
#include "CustomAI/CustomAIRuntimeConfigurationResolver.h"
#include "Domain/DictationStreamingSession.h"
#include "TextOptimization/BuiltInTextOptimizationPrompt.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace vantro {

// Chooses, at the start of every dictation, where it runs: the engine's streaming-session
// factory is connection().
//
//   custom AI switched off (the resolver returns nothing) -> the cloud session, from `cloud`
//   custom AI on and resolvable                           -> a new CustomAIStreamingClient
//   custom AI on but broken (any resolver error)          -> CustomAIDiagnosticError
//
// A broken custom configuration never falls back to the cloud. The router keeps nothing
// between calls: each custom dictation gets a client of its own, and a change saved in the
// settings applies from the next dictation. Main thread only.
class CustomAIDictationConnectionRouter {
public:
    using CloudSessionFactory = std::function<QCoro::Task<DictationStreamingSession>()>;

    // `promptLoader` is handed to each custom client and runs only when a smart dictation
    // finishes (by default the built-in prompt among the application's resources).
    CustomAIDictationConnectionRouter(std::shared_ptr<CustomAIRuntimeConfigurationResolver> resolver,
        std::shared_ptr<CustomAIASRServing> asr, std::shared_ptr<CustomAIOptimizationServing> optimizer,
        CloudSessionFactory cloud,
        TextOptimizationPromptLoader promptLoader = BuiltInTextOptimizationPrompt::resourceLoader());

    // One call per dictation. The cloud factory's errors pass through unchanged.
    QCoro::Task<DictationStreamingSession> connection();

private:
    const std::shared_ptr<CustomAIRuntimeConfigurationResolver> m_resolver;
    const std::shared_ptr<CustomAIASRServing> m_asr;
    const std::shared_ptr<CustomAIOptimizationServing> m_optimizer;
    const CloudSessionFactory m_cloud;
    const TextOptimizationPromptLoader m_promptLoader;
};

} // namespace vantro
