#pragma once

#include "CustomAI/CustomAIHTTPTransporting.h"
#include "CustomAI/CustomAIHostConnectionLimit.h"
#include "CustomAI/CustomAITransportPolicy.h"

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace vantro {

// The one way custom-AI traffic leaves the application. HTTPS only, and only to the hosts
// the policy approves (checked before anything is sent); redirects are handed back, never
// followed; no cookie is sent or kept, no credential or response is cached; TLS peers are
// always verified; at most two requests (so two connections) to one host at a time.
//
// The body is capped while it arrives: a declared length above the maximum is refused before
// a byte of the body is read, and a body without one is cut off as soon as it passes the
// maximum, so a faulty or hostile provider cannot fill memory (responseTooLarge either way).
// A request fails when nothing arrives for its own time-out, or when it outlasts 330 s in
// all. Network failures are NetworkTransportError, passed on as they are. Stopping the token
// aborts the request with CancellationError. Main thread only.
class CustomAINetworkTransport final : public CustomAIHTTPTransporting {
public:
    static constexpr std::chrono::milliseconds resourceTimeout { std::chrono::seconds(330) };
    static constexpr int connectionsPerHost = 2;

    explicit CustomAINetworkTransport(CustomAITransportPolicy policy = CustomAITransportPolicy::production());
    ~CustomAINetworkTransport() override;

    QCoro::Task<CustomAIHTTPResponse> send(
        CustomAIHTTPRequest request, qint64 maximumResponseBytes, std::stop_token token) override;

private:
    QNetworkAccessManager& networkAccess();

    const CustomAITransportPolicy m_policy;
    // Made on the first request and kept for every later one.
    std::unique_ptr<QNetworkAccessManager> m_networkAccess;
    CustomAIHostConnectionLimit m_connections { connectionsPerHost };
};

} // namespace vantro
