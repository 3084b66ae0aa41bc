/*
 * Calls the billing API and turns its answers into billing models or errors. Each operation asks
 * the provider for an access token, has the client factory make a client carrying that token,
 * sends a request and sorts the answer by its case. tokenOf() translates failures to get a token
 * and perform() translates failed calls, into BillingServiceError or CancellationError. Successful
 * bodies then pass through BillingWireConversion, which can still refuse them. createOrder() is
 * the one operation that refreshes a refused token and sends its request again.
 */
#include "Billing/OpenAPIBillingService.h"

#include "API/APIClientConfiguration.h"
#include "API/APITransport.h"
#include "API/Client.h"
#include "API/ClientError.h"
#include "API/NetworkAPITransport.h"
#include "API/SharedResponseCases.h"
#include "Authentication/AuthenticationServiceError.h"
#include "Authentication/BearerTokenMiddleware.h"
#include "Billing/BillingServiceError.h"
#include "Billing/BillingWireConversion.h"
#include "Support/Attempt.h"
#include "Support/BearerTokenSyntax.h"
#include "Support/CancellationError.h"
#include "Support/Task.h"

namespace vantro {

namespace {

using Code = BillingServiceError::Code;
using SessionErrorCode = Components::Schemas::BillingSessionError::CodePayload;
using OfferConflictCode = Components::Schemas::BillingOfferConflictError::CodePayload;
using CreateConflictCode = Components::Schemas::BillingCreateConflictError::CodePayload;

// Being noreturn, this can end a switch case or a coroutine branch without a break or a co_return
// after it.
[[noreturn]] void fail(Code code)
{
    throw BillingServiceError(code);
}

// Sends every request with "Authorization: Bearer <token>", replacing any value it had. A
// token that is not in bearer-token form is never sent.
class BillingBearerTokenTransport final : public APITransport {
public:
    BillingBearerTokenTransport(std::shared_ptr<APITransport> transport, QString token)
        : m_transport(std::move(transport))
        , m_token(std::move(token))
    {
    }

    QCoro::Task<HttpResponse> send(HttpRequest request, std::optional<QByteArray> body, QUrl baseURL,
        QString operationID, std::stop_token token) override
    {
        // The check comes before the header is built, because toLatin1() does not preserve
        // characters outside Latin-1 and would quietly produce a different token.
        if (!BearerTokenSyntax::isValid(m_token))
            throw BearerTokenMiddleware::MalformedToken();
        request.headerFields.setValue(QByteArrayLiteral("Authorization"), "Bearer " + m_token.toLatin1());
        // The local copy lives in the coroutine frame and keeps the inner transport alive while
        // the request is suspended, even if this wrapper is destroyed meanwhile.
        const std::shared_ptr<APITransport> transport = m_transport;
        QCoro::Task<HttpResponse> sending = transport->send(std::move(request), std::move(body),
            std::move(baseURL), std::move(operationID), std::move(token));
        co_return co_await std::move(sending);
    }

private:
    std::shared_ptr<APITransport> m_transport;
    QString m_token;
};

// Adds the session's additional header fields to every request that does not set them.
class AdditionalHeadersTransport final : public APITransport {
public:
    AdditionalHeadersTransport(std::shared_ptr<APITransport> transport, HttpFields headers)
        : m_transport(std::move(transport))
        , m_headers(std::move(headers))
    {
    }

    QCoro::Task<HttpResponse> send(HttpRequest request, std::optional<QByteArray> body, QUrl baseURL,
        QString operationID, std::stop_token token) override
    {
        for (const auto& [name, value] : m_headers.fields()) {
            // A value the request already has wins over the session's. The test also sees names
            // appended earlier in this loop, so a name listed twice goes out with its first value.
            if (!request.headerFields.contains(name))
                request.headerFields.append(name, value);
        }
        // As in the bearer transport, the copy keeps the inner transport alive for the whole
        // request.
        const std::shared_ptr<APITransport> transport = m_transport;
        QCoro::Task<HttpResponse> sending = transport->send(std::move(request), std::move(body),
            std::move(baseURL), std::move(operationID), std::move(token));
        co_return co_await std::move(sending);
    }

private:
    std::shared_ptr<APITransport> m_transport;
    HttpFields m_headers;
};

// A cancellation, also when the client wrapped it.
bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (const ClientError& clientError) {
        // The client may have wrapped the cancellation, so the search goes on into the underlying
        // error. That error is tested for null first, because rethrowing a null exception_ptr is
        // undefined behaviour.
        return clientError.underlyingError() && isCancellation(clientError.underlyingError());
    } catch (...) {
        return false;
    }
}

// A failed client call as the service reports it: a cancellation stays one; an answer the
// client could not read is invalidResponse; no answer at all is serviceUnavailable.
[[noreturn]] void failFromThrown(const std::exception_ptr& error, const std::stop_token& token)
{
    // Once a stop has been requested, whatever error came back counts as the cancellation, so a
    // caller who gave up is not shown a network failure.
    if (isCancellation(error) || token.stop_requested())
        throw CancellationError();
    try {
        std::rethrow_exception(error);
    } catch (const ClientError& clientError) {
        // A status code means that an answer arrived: a 200 with an unreadable body gives
        // invalidResponse, a refused connection gives serviceUnavailable. An exception thrown
        // inside a handler is not caught by the handlers beside it, so the catch-all below does
        // not replace this one.
        fail(clientError.statusCode() ? Code::invalidResponse : Code::serviceUnavailable);
    } catch (...) {
        fail(Code::serviceUnavailable);
    }
}

// A failure of the token provider: the four session endings keep their meaning, everything
// else is serviceUnavailable.
[[noreturn]] void failFromTokenProvider(const std::exception_ptr& error, const std::stop_token& token)
{
    if (isCancellation(error) || token.stop_requested())
        throw CancellationError();
    try {
        std::rethrow_exception(error);
    } catch (const AuthenticationServiceError& authentication) {
        // The cases need no break because fail() does not return. What it throws leaves the whole
        // try block, so the catch-all below does not turn a session ending into
        // serviceUnavailable.
        switch (authentication.code()) {
        case AuthenticationServiceError::Code::authenticationRequired:
            fail(Code::authenticationRequired);
        case AuthenticationServiceError::Code::sessionReplaced:
            fail(Code::sessionReplaced);
        case AuthenticationServiceError::Code::sessionReplayed:
            // The provider's replayed session has no code of its own on the billing side and is
            // reported as expired.
            fail(Code::sessionExpired);
        case AuthenticationServiceError::Code::accountDisabled:
            fail(Code::accountDisabled);
        default:
            fail(Code::serviceUnavailable);
        }
    } catch (...) {
        fail(Code::serviceUnavailable);
    }
}

Code sessionFailure(SessionErrorCode code)
{
    switch (code) {
    case SessionErrorCode::authRequired:
        return Code::authenticationRequired;
    case SessionErrorCode::sessionReplaced:
        return Code::sessionReplaced;
    case SessionErrorCode::sessionExpired:
        return Code::sessionExpired;
    }
    // A code outside the enumerators means the answer does not follow the contract, so it is
    // reported as invalidResponse rather than as a session ending.
    return Code::invalidResponse;
}

Code offerConflict(OfferConflictCode code)
{
    switch (code) {
    case OfferConflictCode::billingNotConfigured:
        return Code::priceUnavailable;
    case OfferConflictCode::billingSalesPaused:
        return Code::salesUnavailable;
    }
    return Code::invalidResponse;
}

Code orderConflict(CreateConflictCode code)
{
    // Creating and recovering an order share this mapping. The first two codes give the same
    // results as in offerConflict(); the other three concern the account's existing order or
    // membership.
    switch (code) {
    case CreateConflictCode::billingNotConfigured:
        return Code::priceUnavailable;
    case CreateConflictCode::billingSalesPaused:
        return Code::salesUnavailable;
    case CreateConflictCode::billingOrderPending:
        return Code::orderPendingUnknown;
    case CreateConflictCode::billingMembershipActive:
        return Code::membershipActive;
    case CreateConflictCode::billingPaymentException:
        return Code::paymentException;
    }
    return Code::invalidResponse;
}

// What the billing service makes of the answers its operations share.
struct SharedCases {
    // The parameters are generic because every operation has response types of its own; the
    // members need the same shape, not a common base class. Here the body's code decides which
    // session ending is reported.
    BillingServiceError unauthorized(const auto& response) const
    {
        return BillingServiceError(sessionFailure(response.body.json.code));
    }
    // A refusal of this kind is reported as a disabled account without reading the body.
    BillingServiceError forbidden(const auto&) const { return BillingServiceError(Code::accountDisabled); }
    BillingServiceError tooManyRequests(const auto&) const { return BillingServiceError(Code::rateLimited); }
    BillingServiceError serviceUnavailable(const auto&) const
    {
        return BillingServiceError(Code::serviceUnavailable);
    }
    // The status code is ignored: an answer that fits none of the cases above is reported as
    // invalidResponse whatever its number.
    BillingServiceError otherwise(std::optional<int>) const
    {
        return BillingServiceError(Code::invalidResponse);
    }
};

template <typename Output> [[noreturn]] void failShared(const Output& output)
{
    // The operations call this from the default branch of their switch, after handling the cases
    // that mean something particular to them.
    throwSharedCase(output, SharedCases {});
}

// One call of one operation with a client that carries `accessToken`.
template <typename Output>
QCoro::Task<Output> callOperation(OpenAPIBillingService::ClientFactory clientFactory, QString accessToken,
    std::function<QCoro::Task<Output>(BillingAPIClient& client)> operation, std::stop_token token)
{
    // A stop requested while the token was being fetched ends the call here, before a client
    // exists or a request is sent.
    throwIfCancelled(token);
    // The operation receives the client by reference, so this pointer has to stay in the frame
    // until the awaited call has finished.
    const std::shared_ptr<BillingAPIClient> client = clientFactory(accessToken);
    QCoro::Task<Output> calling = operation(*client);
    co_return co_await std::move(calling);
}

// The same, its failures as the service reports them.
template <typename Output>
QCoro::Task<Output> perform(QString accessToken, OpenAPIBillingService::ClientFactory clientFactory,
    std::function<QCoro::Task<Output>(BillingAPIClient& client)> operation, std::stop_token token)
{
    // The stop token is copied rather than moved, because it is needed again below to tell a
    // cancellation from a failure.
    QCoro::Task<Output> calling
        = callOperation(std::move(clientFactory), accessToken, std::move(operation), token);
    // attempt() holds a thrown exception as a value, so the translation can take place after the
    // await in ordinary code.
    QCoro::Task<Attempt<Output>> attempting = attempt(std::move(calling));
    Attempt<Output> outcome = co_await std::move(attempting);
    if (outcome.failed())
        failFromThrown(outcome.error(), token);
    co_return std::move(outcome).value();
}

// The same with the token `asking` gives.
template <typename Output>
QCoro::Task<Output> perform(QCoro::Task<QString> asking, OpenAPIBillingService::ClientFactory clientFactory,
    std::function<QCoro::Task<Output>(BillingAPIClient& client)> operation, std::stop_token token)
{
    // This await is deliberately outside the translation of call failures. authorized() passes a
    // task whose errors tokenOf() has already translated; sent through failFromThrown(), a
    // replaced session would come out as serviceUnavailable.
    const QString accessToken = co_await std::move(asking);
    QCoro::Task<Output> performing
        = perform<Output>(accessToken, std::move(clientFactory), std::move(operation), std::move(token));
    co_return co_await std::move(performing);
}

// The token `asking` gives, its failures as the service reports them.
QCoro::Task<QString> tokenOf(QCoro::Task<QString> asking, std::stop_token token)
{
    QCoro::Task<Attempt<QString>> attempting = attempt(std::move(asking));
    Attempt<QString> outcome = co_await std::move(attempting);
    if (outcome.failed())
        failFromTokenProvider(outcome.error(), token);
    // The provider may succeed although the caller has stopped in the meantime. Checking once more
    // means the token is not used for a request nobody waits for.
    throwIfCancelled(token);
    co_return std::move(outcome).value();
}

} // namespace

OpenAPIBillingService::OpenAPIBillingService(
    std::shared_ptr<DictationAccessTokenProviding> accessTokenProvider, ClientFactory clientFactory)
    : m_accessTokenProvider(std::move(accessTokenProvider))
    , m_clientFactory(std::move(clientFactory))
{
}

// Builds the transport chain once and shares it between calls; what is new for each call is the
// client and the thin wrapper that holds its token.
OpenAPIBillingService::OpenAPIBillingService(
    std::shared_ptr<DictationAccessTokenProviding> accessTokenProvider, QUrl serverURL,
    BillingSessionConfiguration sessionConfiguration)
    : m_accessTokenProvider(std::move(accessTokenProvider))
{
    NetworkAPITransport::Options options;
    options.inactivityTimeout = requestTimeout;
    options.totalTimeout = transferTimeout;
    options.sslConfiguration = std::move(sessionConfiguration.sslConfiguration);
    // The network transport keeps no cookies, no cache and no redirects, and verifies peers.
    std::shared_ptr<APITransport> session = std::make_shared<NetworkAPITransport>(std::move(options));
    // The session's headers are filtered before they reach the transport. The extra wrapper is
    // left out when nothing remains to be added.
    const HttpFields additionalHeaders = permittedAdditionalHeaders(sessionConfiguration.additionalHeaders);
    if (!additionalHeaders.isEmpty())
        session = std::make_shared<AdditionalHeadersTransport>(std::move(session), additionalHeaders);
    // The factory captures copies of the address and the transport, not the service itself. Copies
    // of it handed to running coroutines therefore do not depend on the service's lifetime.
    m_clientFactory = [serverURL, session](const QString& accessToken) -> std::shared_ptr<BillingAPIClient> {
        // The bearer wrapper is outermost, so Authorization is already set when the additional
        // headers are applied, and those leave existing fields alone.
        return std::make_shared<Client>(serverURL, APIClientConfiguration {},
            std::make_shared<BillingBearerTokenTransport>(session, accessToken));
    };
}

HttpFields OpenAPIBillingService::permittedAdditionalHeaders(const HttpFields& headers)
{
    HttpFields permitted;
    for (const auto& [name, value] : headers.fields()) {
        // Header names are case-insensitive, so "Cookie" and "COOKIE" must both match. The
        // comparison uses the lowered copy, while permitted fields keep their original spelling.
        const QByteArray lowered = name.toLower();
        if (lowered == "authorization" || lowered == "cookie" || lowered == "cache-control")
            continue;
        permitted.append(name, value);
    }
    return permitted;
}

QCoro::Task<QString> OpenAPIBillingService::accessToken(std::stop_token token) const
{
    // The local pointer keeps the provider alive while its answer is awaited, and no member is
    // read after the suspension.
    const std::shared_ptr<DictationAccessTokenProviding> provider = m_accessTokenProvider;
    QCoro::Task<QString> asking = provider->accessToken();
    QCoro::Task<QString> answering = tokenOf(std::move(asking), std::move(token));
    co_return co_await std::move(answering);
}

QCoro::Task<QString> OpenAPIBillingService::refreshedAccessToken(
    QString rejectedToken, std::stop_token token) const
{
    const std::shared_ptr<DictationAccessTokenProviding> provider = m_accessTokenProvider;
    // The provider is given the refused token along with the request for a new one. Its failures
    // go through the same translation as those of a first request.
    QCoro::Task<QString> asking = provider->refreshAccessToken(std::move(rejectedToken));
    QCoro::Task<QString> answering = tokenOf(std::move(asking), std::move(token));
    co_return co_await std::move(answering);
}

template <typename Output>
QCoro::Task<Output> OpenAPIBillingService::authorized(
    std::function<QCoro::Task<Output>(BillingAPIClient& client)> operation, std::stop_token token) const
{
    // The token is copied here because the call below needs it too. This path sends one request:
    // an unauthorized answer is returned to the operation like any other, with no refresh.
    QCoro::Task<QString> asking = accessToken(token);
    QCoro::Task<Output> performing
        = perform<Output>(std::move(asking), m_clientFactory, std::move(operation), std::move(token));
    co_return co_await std::move(performing);
}

QCoro::Task<BillingOffer> OpenAPIBillingService::fetchOffer(std::stop_token token)
{
    namespace Operation = Operations::GetBillingOffer;
    // The stop token is passed twice: the copy in the lambda goes to the client's request, the
    // other covers the steps around it, such as fetching the access token.
    QCoro::Task<Operation::Output> call = authorized<Operation::Output>(
        [token](BillingAPIClient& client) { return client.getBillingOffer(Operation::Input {}, token); },
        token);
    const Operation::Output output = co_await std::move(call);
    switch (output.kind()) {
    case Operation::Output::Case::ok:
        // The conversion runs after perform() has finished, so its invalidResponse reaches the
        // caller directly, without passing through failFromThrown().
        co_return BillingWireConversion::offer(output.ok()->body.json);
    case Operation::Output::Case::conflict:
        fail(offerConflict(output.conflict()->body.json.code));
    default:
        failShared(output);
    }
}

QCoro::Task<BillingStatus> OpenAPIBillingService::fetchStatus(std::stop_token token)
{
    namespace Operation = Operations::GetBillingStatus;
    QCoro::Task<Operation::Output> call = authorized<Operation::Output>(
        [token](BillingAPIClient& client) { return client.getBillingStatus(Operation::Input {}, token); },
        token);
    const Operation::Output output = co_await std::move(call);
    // This operation gives no conflict answer a meaning of its own; everything but success goes to
    // the shared cases.
    switch (output.kind()) {
    case Operation::Output::Case::ok:
        co_return BillingWireConversion::status(output.ok()->body.json);
    default:
        failShared(output);
    }
}

QCoro::Task<BillingOrder> OpenAPIBillingService::createOrder(QString idempotencyKey, std::stop_token token)
{
    namespace Operation = Operations::CreateBillingOrder;
    Operation::Input input;
    // The key is set once on the input that both possible requests copy. That lets the service
    // recognise the second request as a repeat instead of another order.
    input.headers.idempotencyKey = idempotencyKey;
    // The references captured here are used within this coroutine, whose frame outlives both
    // calls. The inner lambda travels into other coroutines and therefore copies the input and the
    // stop token.
    const auto callWith = [&](const QString& bearer) {
        return perform<Operation::Output>(
            bearer, m_clientFactory,
            [input, token](BillingAPIClient& client) { return client.createBillingOrder(input, token); },
            token);
    };

    QCoro::Task<QString> asking = accessToken(token);
    // The bearer is kept in a variable, unlike in the other operations, because a refresh has to
    // name the token that was refused.
    QString bearer = co_await std::move(asking);
    QCoro::Task<Operation::Output> first = callWith(bearer);
    std::optional<Operation::Output> output = co_await std::move(first);
    if (output->kind() == Operation::Output::Case::unauthorized) {
        // One refresh and one more request with the same key; whatever that answers counts.
        QCoro::Task<QString> refreshing = refreshedAccessToken(bearer, token);
        // If the refresh fails, its translated error ends the operation and the first unauthorized
        // answer is not reported.
        bearer = co_await std::move(refreshing);
        QCoro::Task<Operation::Output> second = callWith(bearer);
        output = co_await std::move(second);
    }
    switch (output->kind()) {
    case Operation::Output::Case::created:
        co_return BillingWireConversion::order(output->created()->body.json);
    case Operation::Output::Case::conflict:
        fail(orderConflict(output->conflict()->body.json.code));
    default:
        // A second unauthorized answer arrives here and is reported as a session ending, so the
        // retry cannot loop.
        failShared(*output);
    }
}

QCoro::Task<BillingOrder> OpenAPIBillingService::fetchOrder(BillingOrderID id, std::stop_token token)
{
    namespace Operation = Operations::GetBillingOrder;
    Operation::Input input;
    input.path.orderId = id.rawValue();
    QCoro::Task<Operation::Output> call = authorized<Operation::Output>(
        [input, token](BillingAPIClient& client) { return client.getBillingOrder(input, token); }, token);
    const Operation::Output output = co_await std::move(call);
    switch (output.kind()) {
    case Operation::Output::Case::ok: {
        BillingOrder order = BillingWireConversion::order(output.ok()->body.json);
        // An answer about another order is refused even when it is valid in itself, so its state
        // is not taken for that of the order asked about.
        if (order.id.rawValue() != id.rawValue())
            fail(Code::invalidResponse);
        co_return order;
    }
    case Operation::Output::Case::conflict:
        // For a single order a conflict has one meaning, so the code in the body is not consulted.
        fail(Code::paymentException);
    default:
        failShared(output);
    }
}

QCoro::Task<std::optional<BillingOrder>> OpenAPIBillingService::fetchCurrentOrder(std::stop_token token)
{
    namespace Operation = Operations::GetCurrentBillingOrder;
    QCoro::Task<Operation::Output> call = authorized<Operation::Output>(
        [token](
            BillingAPIClient& client) { return client.getCurrentBillingOrder(Operation::Input {}, token); },
        token);
    const Operation::Output output = co_await std::move(call);
    switch (output.kind()) {
    case Operation::Output::Case::ok:
        co_return BillingWireConversion::order(output.ok()->body.json);
    case Operation::Output::Case::noContent:
        // No content is a normal answer: there is no current order. Callers can tell it from a
        // failure, which throws.
        co_return std::nullopt;
    default:
        failShared(output);
    }
}

QCoro::Task<BillingOrder> OpenAPIBillingService::recoverOrder(
    BillingOrderID id, QString idempotencyKey, std::stop_token token)
{
    namespace Operation = Operations::RecoverBillingOrderCode;
    // The order is named in the path and the idempotency key goes into the headers. The lambda
    // copies both with the input, so they stay valid while the request runs.
    Operation::Input input;
    input.path.orderId = id.rawValue();
    input.headers.idempotencyKey = idempotencyKey;
    QCoro::Task<Operation::Output> call = authorized<Operation::Output>(
        [input, token](BillingAPIClient& client) { return client.recoverBillingOrderCode(input, token); },
        token);
    const Operation::Output output = co_await std::move(call);
    switch (output.kind()) {
    case Operation::Output::Case::ok:
        // The recovered order is taken as the service sends it, whatever its identifier.
        co_return BillingWireConversion::order(output.ok()->body.json);
    case Operation::Output::Case::conflict:
        // The conflict codes are those of order creation, so a membership that is already active
        // or paused sales are reported the same way by both operations.
        fail(orderConflict(output.conflict()->body.json.code));
    default:
        failShared(output);
    }
}

} // namespace vantro
