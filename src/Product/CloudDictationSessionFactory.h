#pragma once

#include "API/DeferredTLSConfiguration.h"
#include "Domain/DictationAccessTokenProviding.h"
#include "Domain/DictationStreamingSession.h"
#include "Product/ProductConfiguration.h"
#include "TextOptimization/BuiltInTextOptimizationPrompt.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace vantro {

// Builds the cloud streaming session of one dictation: asks the token provider for an
// access token, trims white space and newlines from its ends, refuses it unless it is an
// RFC 6750 b64token (AppDependencyError::invalidAccessToken), and pairs it with a new
// transport and a new client, so no dictation shares a connection with another.
class CloudDictationSessionFactory {
public:
    // `tls` supplies the trusted certificate authorities of the transport (the system's in
    // production, read when the first session is made); `promptLoader` the refinement prompt
    // of smart dictations.
    CloudDictationSessionFactory(ProductConfiguration configuration,
        std::shared_ptr<DictationAccessTokenProviding> accessTokenProvider, DeferredTLSConfiguration tls = {},
        TextOptimizationPromptLoader promptLoader = BuiltInTextOptimizationPrompt::resourceLoader());

    // One call per dictation. The token provider's errors pass through unchanged.
    QCoro::Task<DictationStreamingSession> makeSession() const;

private:
    ProductConfiguration m_configuration;
    std::shared_ptr<DictationAccessTokenProviding> m_accessTokenProvider;
    DeferredTLSConfiguration m_tlsConfiguration;
    TextOptimizationPromptLoader m_promptLoader;
};

} // namespace vantro
