#include "CustomAI/CustomAIDictationConnectionRouter.h"

#include "CustomAI/CustomAIDiagnosticFailures.h"
#include "CustomAI/CustomAIStreamingClient.h"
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
    std::optional<CustomAIRuntimeConfiguration> configuration;
    std::exception_ptr failure;
    try {
        auto resolving = m_resolver->resolve();
        configuration = co_await resolving;
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw CustomAIDiagnosticFailures::configurationFailure(failure);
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
