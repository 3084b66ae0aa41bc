/*
 * Decides for each dictation connection whether it runs on the user's own providers or on the
 * cloud. The configuration is resolved anew on each call, and a resolved one is moved into a new
 * streaming client that shares the services held here.
 */
#include "CustomAI/CustomAIDictationConnectionRouter.h"

#include "CustomAI/CustomAIDiagnosticFailures.h"
#include "CustomAI/CustomAIStreamingClient.h"
#include "Support/Attempt.h"
#include "Support/CancellationError.h"

namespace vantro {

CustomAIDictationConnectionRouter::CustomAIDictationConnectionRouter(
    std::shared_ptr<CustomAIRuntimeConfigurationResolver> resolver, std::shared_ptr<CustomAIASRServing> asr,
    std::shared_ptr<CustomAIOptimizationServing> optimizer, CloudSessionFactory cloud,
    TextOptimizationPromptLoader promptLoader)
    : m_resolver(std::move(resolver))
    , m_asr(std::move(asr))
    , m_optimizer(std::move(optimizer))
    , m_cloud(std::move(cloud))
    , m_promptLoader(std::move(promptLoader))
{
}

QCoro::Task<DictationStreamingSession> CustomAIDictationConnectionRouter::connection()
{
    QCoro::Task<Attempt<std::optional<CustomAIRuntimeConfiguration>>> resolving
        = attempt(m_resolver->resolve());
    Attempt<std::optional<CustomAIRuntimeConfiguration>> resolved = co_await std::move(resolving);
    // Cancellation is tested before failure so that it leaves as it came and is not reported as an
    // invalid configuration.
    if (resolved.cancelled())
        resolved.rethrow();
    if (resolved.failed())
        throw CustomAIDiagnosticFailures::configurationFailure(resolved.error());
    std::optional<CustomAIRuntimeConfiguration> configuration = std::move(resolved).value();
    // An empty result is a successful answer and the only way to the cloud session; a failed
    // resolution has already thrown, so it does not fall back to the cloud.
    if (!configuration) {
        auto building = m_cloud();
        co_return co_await building;
    }
    DictationStreamingSession session;
    session.client = std::make_shared<CustomAIStreamingClient>(
        std::move(*configuration), m_asr, m_optimizer, m_promptLoader);
    session.accessToken = QString();
    session.backend = DictationBackend::custom;
    co_return session;
}

} // namespace vantro
