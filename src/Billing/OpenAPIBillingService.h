#pragma once

#include "API/BillingAPIClient.h"
#include "Billing/BillingServing.h"
#include "Billing/BillingSessionConfiguration.h"
#include "Domain/DictationAccessTokenProviding.h"

#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace vantro {

class APITransport;

// The billing service over the cloud HTTP API. Every call asks the token provider for the
// signed-in session's access token, builds a client whose every request carries exactly that
// bearer token, makes one request, and turns the answer into a checked billing model or one
// BillingServiceError. Only order creation is retried, once, after a 401: with a refreshed
// token and the same idempotency key. It keeps no state between calls and logs nothing.
class OpenAPIBillingService final : public BillingServing {
public:
    // Builds a client whose every request carries this access token.
    using ClientFactory = std::function<std::shared_ptr<BillingAPIClient>(const QString& accessToken)>;

    // No answer byte for this long fails the request; a whole call never lasts longer than
    // the transfer time-out.
    static constexpr std::chrono::seconds requestTimeout { 15 };
    static constexpr std::chrono::seconds transferTimeout { 20 };

    OpenAPIBillingService(
        std::shared_ptr<DictationAccessTokenProviding> accessTokenProvider, ClientFactory clientFactory);

    // The production form: one network session of its own for `serverURL`, shared by every
    // client the service builds. Main thread only.
    OpenAPIBillingService(std::shared_ptr<DictationAccessTokenProviding> accessTokenProvider, QUrl serverURL,
        BillingSessionConfiguration sessionConfiguration = {});

    // The header fields of `configuration` that the service sends: all but "Authorization",
    // "Cookie" and "Cache-Control" (names compared without regard to case).
    static HttpFields permittedAdditionalHeaders(const HttpFields& headers);

    QCoro::Task<BillingOffer> fetchOffer(std::stop_token token = {}) override;
    QCoro::Task<BillingStatus> fetchStatus(std::stop_token token = {}) override;
    QCoro::Task<BillingOrder> createOrder(QString idempotencyKey, std::stop_token token = {}) override;
    QCoro::Task<BillingOrder> fetchOrder(BillingOrderID id, std::stop_token token = {}) override;
    QCoro::Task<std::optional<BillingOrder>> fetchCurrentOrder(std::stop_token token = {}) override;
    QCoro::Task<BillingOrder> recoverOrder(
        BillingOrderID id, QString idempotencyKey, std::stop_token token = {}) override;

private:
    // The provider's token; its failures mapped to BillingServiceError (cancellation passes).
    QCoro::Task<QString> accessToken(std::stop_token token) const;
    QCoro::Task<QString> refreshedAccessToken(QString rejectedToken, std::stop_token token) const;
    // One call of `operation` with the provider's token; what the client throws is mapped as
    // the service reports it.
    template <typename Output>
    QCoro::Task<Output> authorized(
        std::function<QCoro::Task<Output>(BillingAPIClient& client)> operation, std::stop_token token) const;

    std::shared_ptr<DictationAccessTokenProviding> m_accessTokenProvider;
    ClientFactory m_clientFactory;
};

} // namespace vantro
