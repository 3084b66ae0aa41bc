/*
 * Turns a runtime selection and its input into a complete HTTP request for one provider, without
 * sending anything. Each builder checks the credential, forms a JSON body, pairs it with an HTTPS
 * address on a fixed host and adds the provider's headers. For speech, the body is first written
 * with an empty audio string, and the base64 recording is then spliced into the bytes. Unusable
 * input is reported by throwing CustomAIProviderError before a request is returned.
 */
#include "CustomAI/CustomAIProviderRequestBuilder.h"

#include "CustomAI/CustomAIProviderError.h"
#include "CustomAI/CustomAIProviderHosts.h"
#include "CustomAI/CustomAITextValidity.h"
#include "Support/JsonWriter.h"
#include "Support/SecureZero.h"
#include "Support/Unicode.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <stdexcept>

namespace vantro {

namespace {

using Code = CustomAIProviderError::Code;

QUrl httpsURL(const QString& host, const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(path);
    return url;
}

QString apiKeyOf(const CustomAIRuntimeSelection& selection)
{
    // The key goes into a header, so it is held to the credential test, which refuses line
    // breaks too: a line feed inside it would end the header and start another.
    const auto found = selection.values.find(CustomAIFieldID::apiKey);
    // The missing-key test must come first, because the second operand dereferences the iterator.
    // Both cases give the same code.
    if (found == selection.values.end()
        || !CustomAITextValidity::isValidValue(
            found->second.reveal(), CustomAIProviderRequestBuilder::maximumAPIKeyBytes))
        throw CustomAIProviderError(Code::invalidConfiguration);
    return found->second.reveal();
}

CustomAIHTTPRequest jsonRequest(QUrl url, const QJsonObject& body)
{
    CustomAIHTTPRequest request;
    request.url = std::move(url);
    request.headers.append(CustomAIHTTPRequest::Header { "Content-Type", "application/json" });
    // Escaped slashes are part of a contract with withAudio, whose spliced text is written in the
    // same style.
    request.body = JsonWriter::write(body, JsonWriter::Options { .escapeSlashes = true });
    return request;
}

// The body with the recording, as base64 after `prefix`, written into the empty string of the
// first `slot` (a member name, colon and ""). The audio member sorts before every other, so
// the first match is the one left empty for it. The whole body is one buffer the caller can
// zero once it is sent, and the base64 made on the way is zeroed here; "/" is written "\/"
// as the JSON writer writes it.
QByteArray withAudio(
    const QByteArray& skeleton, QByteArrayView slot, QByteArrayView prefix, const QByteArray& wav)
{
    const qsizetype found = skeleton.indexOf(slot);
    if (found < 0)
        throw std::logic_error("audio slot missing from the request body");
    // For the slot "data":"" of 9 bytes, this is found + 8, the index of the closing quote, so the
    // audio lands between the two quotes.
    const qsizetype at = found + slot.size() - 1; // before the closing quote
    QByteArray base64 = wav.toBase64();
    // The size must be exact, as the buffer starts uninitialised and is filled through a raw
    // pointer. Each "/" takes one extra byte: three 0xFF bytes encode to "////", which needs 8
    // bytes here, not 4.
    QByteArray body(skeleton.size() + prefix.size() + base64.size() + base64.count('/'), Qt::Uninitialized);
    char* out = std::copy_n(skeleton.constData(), at, body.data());
    out = std::copy(prefix.begin(), prefix.end(), out);
    for (const char c : std::as_const(base64)) {
        if (c == '/')
            *out++ = '\\';
        *out++ = c;
    }
    // Copies the rest from the closing quote onward, which ends the string the audio was put into.
    std::copy(skeleton.constData() + at, skeleton.constData() + skeleton.size(), out);
    secureZero(base64);
    return body;
}

QByteArray bearer(const QString& apiKey)
{
    return "Bearer " + apiKey.toUtf8();
}

} // namespace

bool CustomAIProviderRequestBuilder::isValidText(QStringView text, qsizetype maximumBytes)
{
    return CustomAITextValidity::isValidText(text, maximumBytes);
}

// The model's prefix decides where the audio sits in the body, and slot must name that same
// member. The slot has to match the writer's output byte for byte, without spaces, or withAudio
// throws a logic_error.
CustomAIHTTPRequest CustomAIProviderRequestBuilder::alibabaASR(
    const QByteArray& wav, const CustomAIRuntimeSelection& selection)
{
    const QString apiKey = apiKeyOf(selection);
    QJsonObject body;
    QByteArrayView slot;
    if (selection.modelID.startsWith(u"fun-asr-flash")) {
        const QJsonObject content { { "type", "input_audio" },
            { "input_audio", QJsonObject { { "data", QString() } } } };
        body = QJsonObject {
            { "model", selection.modelID },
            { "input",
                QJsonObject { { "messages",
                    QJsonArray {
                        QJsonObject { { "role", "user" }, { "content", QJsonArray { content } } } } } } },
            { "parameters", QJsonObject { { "format", "wav" }, { "sample_rate", "16000" } } },
        };
        // QJsonObject keeps its keys sorted, so "input" comes before "model" and "parameters"
        // whatever the order above, and the first match is the audio member.
        slot = R"("data":"")";
    } else if (selection.modelID.startsWith(u"qwen3-asr-flash")) {
        const QJsonObject content { { "audio", QString() } };
        body = QJsonObject {
            { "model", selection.modelID },
            { "input",
                QJsonObject { { "messages",
                    QJsonArray {
                        QJsonObject { { "role", "user" }, { "content", QJsonArray { content } } } } } } },
            { "parameters", QJsonObject { { "asr_options", QJsonObject { { "enable_itn", false } } } } },
        };
        slot = R"("audio":"")";
    } else {
        throw CustomAIProviderError(Code::invalidConfiguration);
    }
    CustomAIHTTPRequest request
        = jsonRequest(httpsURL(CustomAIProviderHosts::alibabaBailian,
                          QStringLiteral("/api/v1/services/aigc/multimodal-generation/generation")),
            body);
    // The prefix is copied as it stands, not through the escaping loop, so its slash is already
    // written as "\/".
    request.body = withAudio(request.body, slot, R"(data:audio\/wav;base64,)", wav);
    request.headers.append(CustomAIHTTPRequest::Header { "Authorization", bearer(apiKey) });
    request.headers.append(CustomAIHTTPRequest::Header { "X-DashScope-SSE", "disable" });
    return request;
}

// Uses the bare base64 text with no data prefix. The model is fixed in the body and in the
// resource header; selection.modelID is not read, so a different choice there has no effect on the
// request.
CustomAIHTTPRequest CustomAIProviderRequestBuilder::volcengineASR(
    const QByteArray& wav, const CustomAIRuntimeSelection& selection, const QUuid& requestID)
{
    const QString apiKey = apiKeyOf(selection);
    // The same identifier goes into the body as the user's uid and into the request ID header.
    const QString identifier = requestID.toString(QUuid::WithoutBraces).toLower();
    const QJsonObject body {
        { "audio", QJsonObject { { "data", QString() } } },
        { "request", QJsonObject { { "model_name", "bigmodel" } } },
        { "user", QJsonObject { { "uid", identifier } } },
    };
    CustomAIHTTPRequest request = jsonRequest(httpsURL(CustomAIProviderHosts::volcengineSpeech,
                                                  QStringLiteral("/api/v3/auc/bigmodel/recognize/flash")),
        body);
    // "audio" sorts before "request" and "user", so the empty data string found first is the one
    // meant for the recording.
    request.body = withAudio(request.body, R"("data":"")", {}, wav);
    request.headers.append(CustomAIHTTPRequest::Header { "X-Api-Key", apiKey.toUtf8() });
    request.headers.append(CustomAIHTTPRequest::Header { "X-Api-Resource-Id", "volc.bigasr.auc_turbo" });
    request.headers.append(CustomAIHTTPRequest::Header { "X-Api-Request-Id", identifier.toUtf8() });
    request.headers.append(CustomAIHTTPRequest::Header { "X-Api-Sequence", "-1" });
    return request;
}

CustomAIHTTPRequest CustomAIProviderRequestBuilder::optimizationRequest(
    const QString& rawText, const TextOptimizationPrompt& prompt, const CustomAIRuntimeSelection& selection)
{
    // The built-in prompt's text ends with a line feed; it carries no meaning, and holding the
    // prompt to the trimmed-text test as it is would refuse every refinement.
    const QString promptContent = Unicode::trimmedWhitespaceAndNewlines(prompt.content);
    // The limits are applied to the trimmed prompt but to the raw text as given, so a transcript
    // must reach this point already in the form isValidText accepts.
    if (!isValidText(rawText, maximumRawTextBytes) || !isValidText(promptContent, maximumPromptBytes)
        || selection.values.empty())
        throw CustomAIProviderError(Code::invalidConfiguration);
    const QString apiKey = apiKeyOf(selection);
    // An endpoint ID takes the place of the model name, whichever provider is selected; without
    // one, the chosen model is sent.
    const QString model = selection.hasValue(CustomAIFieldID::endpointID)
        ? selection.value(CustomAIFieldID::endpointID)
        : selection.modelID;

    // The strings are the raw values of CustomAIOptimizationProviderID. "openai" has no branch and
    // ends in unsupportedProvider. As the text and key are checked earlier, a selection with a bad
    // key and an unknown provider reports invalidConfiguration instead.
    QUrl url;
    if (selection.providerID == u"alibaba-bailian")
        url = httpsURL(
            CustomAIProviderHosts::alibabaBailian, QStringLiteral("/compatible-mode/v1/chat/completions"));
    else if (selection.providerID == u"volcengine")
        url = httpsURL(CustomAIProviderHosts::volcengineChat, QStringLiteral("/api/v3/chat/completions"));
    else if (selection.providerID == u"deepseek")
        url = httpsURL(CustomAIProviderHosts::deepSeek, QStringLiteral("/chat/completions"));
    else if (selection.providerID == u"kimi")
        url = httpsURL(CustomAIProviderHosts::kimi, QStringLiteral("/v1/chat/completions"));
    else if (selection.providerID == u"glm")
        url = httpsURL(CustomAIProviderHosts::glm, QStringLiteral("/api/paas/v4/chat/completions"));
    else
        throw CustomAIProviderError(Code::unsupportedProvider);

    // The body is the same for all five providers; only the address and model differ. Instructions
    // and transcript travel as separate messages, and streaming is off so that the answer is asked
    // for in one piece.
    const QJsonObject body {
        { "model", model },
        { "messages",
            QJsonArray {
                QJsonObject { { "role", "system" }, { "content", promptContent } },
                QJsonObject { { "role", "user" }, { "content", rawText } },
            } },
        { "stream", false },
    };
    CustomAIHTTPRequest request = jsonRequest(std::move(url), body);
    request.headers.append(CustomAIHTTPRequest::Header { "Authorization", bearer(apiKey) });
    return request;
}

} // namespace vantro
