#include "Product/CloudDictationSessionFactory.h"

#include "Domain/AppDependencyError.h"
#include "Streaming/HalvoraneWebSocketTransport.h"
#include "Streaming/StreamingDictationClient.h"
#include "Support/BearerTokenSyntax.h"
#include "Support/Unicode.h"

namespace vantro {

CloudDictationSessionFactory::CloudDictationSessionFactory(ProductConfiguration configuration,
    std::shared_ptr<DictationAccessTokenProviding> accessTokenProvider, DeferredTLSConfiguration tls,
    TextOptimizationPromptLoader promptLoader)
    : m_configuration(std::move(configuration))
    , m_accessTokenProvider(std::move(accessTokenProvider))
    , m_tlsConfiguration(std::move(tls))
    , m_promptLoader(std::move(promptLoader))
{
}

QCoro::Task<DictationStreamingSession> CloudDictationSessionFactory::makeSession() const
{
    // Everything the session needs is copied before the wait: the factory may be gone
    // by the time the token arrives.
    const ProductConfiguration configuration = m_configuration;
    const QSslConfiguration tls = m_tlsConfiguration.configuration();
    const TextOptimizationPromptLoader promptLoader = m_promptLoader;
    const std::shared_ptr<DictationAccessTokenProviding> provider = m_accessTokenProvider;

    const QString received = co_await provider->accessToken();
    const QString token = Unicode::trimmedWhitespaceAndNewlines(received);
    // Only a b64token may go into the Authorization header; anything else could change what
    // the header says.
    if (!BearerTokenSyntax::isValid(token))
        throw AppDependencyError(AppDependencyError::Code::invalidAccessToken);

    auto transport = std::make_shared<HalvoraneWebSocketTransport>(
        configuration.realtimeBaseURL, tls, configuration.transportSecurity);
    co_return DictationStreamingSession {
        StreamingDictationClient::create(std::move(transport), promptLoader),
        token,
        DictationBackend::vantroCloud,
    };
}

} // namespace vantro
