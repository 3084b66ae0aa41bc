#include "CustomAI/CustomAIProviderService.h"

#include "CustomAI/CustomAIProviderError.h"
#include "CustomAI/CustomAIProviderRequestBuilder.h"
#include "CustomAI/CustomAIProviderResponseParser.h"
#include "Support/Attempt.h"
#include "Support/SecureZero.h"

#include <QUuid>

namespace vantro {

CustomAIProviderService::CustomAIProviderService(std::shared_ptr<CustomAIHTTPTransporting> http)
    : m_http(std::move(http))
{
}

QCoro::Task<QString> CustomAIProviderService::transcribe(
    QByteArray wavAudio, CustomAIRuntimeSelection selection, std::stop_token token)
{
    const QUuid requestID = QUuid::createUuid();
    if (wavAudio.isEmpty() || wavAudio.size() > maximumWAVBytes)
        throw CustomAIProviderError(CustomAIProviderError::Code::invalidRequest);
    CustomAIHTTPRequest request;
    if (selection.providerID == u"alibaba-bailian")
        request = CustomAIProviderRequestBuilder::alibabaASR(wavAudio, selection);
    else if (selection.providerID == u"volcengine")
        request = CustomAIProviderRequestBuilder::volcengineASR(wavAudio, selection, requestID);
    else
        throw CustomAIProviderError(CustomAIProviderError::Code::unsupportedProvider);
    // The request body holds the recording from here on, as base64.
    secureZero(wavAudio);
    const QByteArray body = request.body;
    QCoro::Task<Attempt<CustomAIHTTPResponse>> sending
        = attempt(m_http->send(std::move(request), CustomAIHTTPTransporting::maximumResponseBytes, token));
    const Attempt<CustomAIHTTPResponse> response = co_await std::move(sending);
    // Sent or failed, nothing reads the body again. The transport may still hold a reference
    // (a network reply is let go at a later turn of the event loop), and a detaching write
    // would zero only a private copy, so the shared bytes are overwritten in place.
    secureZero(const_cast<char*>(body.constData()), static_cast<std::size_t>(body.size()));
    co_return CustomAIProviderResponseParser::asrText(
        selection.providerID, selection.modelID, response.value());
}

QCoro::Task<QString> CustomAIProviderService::optimize(
    QString rawText, TextOptimizationPrompt prompt, CustomAIRuntimeSelection selection, std::stop_token token)
{
    CustomAIHTTPRequest request
        = CustomAIProviderRequestBuilder::optimizationRequest(rawText, prompt, selection);
    auto sending = m_http->send(std::move(request), CustomAIHTTPTransporting::maximumResponseBytes, token);
    const CustomAIHTTPResponse response = co_await sending;
    co_return CustomAIProviderResponseParser::optimizedText(response);
}

} // namespace vantro
