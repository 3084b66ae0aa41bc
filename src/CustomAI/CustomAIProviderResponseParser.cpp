/*
 * Takes a provider's HTTP answer down to one trimmed text in three stages: the status and body
 * size are checked, the body is read as one JSON object, and a path that depends on the provider
 * and model is walked to the text. The path helpers accept and return optionals, so a step that is
 * missing simply travels on as nothing. nonempty() stands at the end of each path and turns that
 * nothing into invalidResponse. No state is kept between calls.
 */
#include "CustomAI/CustomAIProviderResponseParser.h"

#include "CustomAI/CustomAIProviderError.h"
#include "Support/JsonArrayContainer.h"
#include "Support/JsonKeyedContainer.h"
#include "Support/JsonReader.h"
#include "Support/Unicode.h"

#include <optional>

namespace vantro {

namespace {

using Code = CustomAIProviderError::Code;

void validateHTTP(const CustomAIHTTPResponse& response)
{
    // The status is tested before the body, so a 500 with an empty body is reported as HTTP status
    // 500 and not as an invalid response.
    if (response.statusCode < 200 || response.statusCode > 299)
        throw CustomAIProviderError::withHTTPStatus(response.statusCode);
    // The limit is inclusive: a body of exactly 2097152 bytes passes, one byte more fails.
    if (response.body.isEmpty() || response.body.size() > CustomAIProviderResponseParser::maximumBodyBytes)
        throw CustomAIProviderError(Code::invalidResponse);
}

JsonKeyedContainer topLevelObject(const QByteArray& body)
{
    // A decoding error is translated here, so callers see malformed JSON as a
    // CustomAIProviderError like the other failures.
    try {
        return JsonReader::read(body, CustomAIProviderResponseParser::maximumBodyBytes).keyedContainer();
    } catch (const JsonDecodingError&) {
        throw CustomAIProviderError(Code::invalidResponse);
    }
}

// Lenient steps along a path: a missing member or one of another type gives nothing.
std::optional<JsonKeyedContainer> objectAt(
    const std::optional<JsonKeyedContainer>& parent, const QString& key)
{
    if (!parent)
        return std::nullopt;
    // Only decoding errors are swallowed; any other exception still leaves the helper.
    try {
        if (const auto value = parent->decoderIfPresent(key))
            return value->keyedContainer();
    } catch (const JsonDecodingError&) {
    }
    return std::nullopt;
}

std::optional<JsonArrayContainer> arrayAt(const std::optional<JsonKeyedContainer>& parent, const QString& key)
{
    if (!parent)
        return std::nullopt;
    try {
        if (const auto value = parent->decoderIfPresent(key))
            return value->arrayContainer();
    } catch (const JsonDecodingError&) {
    }
    return std::nullopt;
}

std::optional<QString> stringAt(const std::optional<JsonKeyedContainer>& parent, const QString& key)
{
    if (!parent)
        return std::nullopt;
    try {
        if (const auto value = parent->decoderIfPresent(key))
            return value->decodeString();
    } catch (const JsonDecodingError&) {
    }
    return std::nullopt;
}

// The elements of an array that are all objects; nothing when one is not.
std::optional<std::vector<JsonKeyedContainer>> objectsOf(std::optional<JsonArrayContainer> array)
{
    if (!array)
        return std::nullopt;
    std::vector<JsonKeyedContainer> objects;
    try {
        while (!array->isAtEnd())
            objects.push_back(array->nextDecoder().keyedContainer());
    } catch (const JsonDecodingError&) {
        // One wrong element discards the objects already gathered: [{}, 3] gives nothing, not a
        // list of one.
        return std::nullopt;
    }
    return objects;
}

QString nonempty(const std::optional<QString>& text)
{
    if (!text)
        throw CustomAIProviderError(Code::invalidResponse);
    // Trimming comes before both tests, so a text of spaces counts as empty, and the limit applies
    // to the UTF-8 bytes of what is returned, not to the padding around it.
    QString trimmed = Unicode::trimmedWhitespaceAndNewlines(*text);
    if (trimmed.isEmpty() || Unicode::utf8Length(trimmed) > CustomAIProviderResponseParser::maximumTextBytes)
        throw CustomAIProviderError(Code::invalidResponse);
    return trimmed;
}

std::optional<QString> alibabaText(const QString& modelID, const JsonKeyedContainer& object)
{
    const auto output = objectAt(object, QStringLiteral("output"));
    // The model is matched by prefix, so an identifier with a suffix after "fun-asr-flash" takes
    // the same path.
    if (modelID.startsWith(u"fun-asr-flash")) {
        const QString text = QStringLiteral("text");
        const QString sentence = QStringLiteral("sentence");
        const auto inner = objectAt(output, QStringLiteral("output"));
        // The order is the priority: output.text, output.sentence.text, then the same two under
        // output.output. The first one that is a string wins, even an empty one, which nonempty()
        // then refuses.
        for (const auto& candidate : { stringAt(output, text), stringAt(objectAt(output, sentence), text),
                 stringAt(inner, text), stringAt(objectAt(inner, sentence), text) }) {
            if (candidate)
                return candidate;
        }
        return std::nullopt;
    }
    if (modelID.startsWith(u"qwen3-asr-flash")) {
        const auto choices = objectsOf(arrayAt(output, QStringLiteral("choices")));
        if (!choices || choices->empty())
            return std::nullopt;
        // Only the first choice is read.
        const auto message = objectAt(choices->front(), QStringLiteral("message"));
        const auto content = objectsOf(arrayAt(message, QStringLiteral("content")));
        if (!content)
            return std::nullopt;
        QString joined;
        // Elements without a text string are skipped and the rest joined with no separator: texts
        // "a" and "b" around an element without one give "ab". With no text at all the result is
        // an empty string, which nonempty() refuses.
        for (const JsonKeyedContainer& element : *content) {
            if (const auto text = stringAt(element, QStringLiteral("text")))
                joined += *text;
        }
        return joined;
    }
    throw CustomAIProviderError(Code::invalidConfiguration);
}

std::optional<QString> header(const QString& name, const CustomAIHTTPResponse& response)
{
    // HTTP header names are case-insensitive, so "X-Api-Status-Code" matches too; the first match
    // wins.
    for (const auto& [key, value] : response.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

} // namespace

QString CustomAIProviderResponseParser::asrText(
    const QString& providerID, const QString& modelID, const CustomAIHTTPResponse& response)
{
    validateHTTP(response);
    const JsonKeyedContainer object = topLevelObject(response.body);
    if (providerID == u"alibaba-bailian")
        return nonempty(alibabaText(modelID, object));
    if (providerID == u"volcengine") {
        // This provider reports its own outcome in a header, so a 2xx status alone is not success.
        // The body has been parsed by now, so malformed JSON gives invalidResponse whatever the
        // header says.
        const auto status = header(QStringLiteral("x-api-status-code"), response);
        if (!status)
            throw CustomAIProviderError(Code::invalidResponse);
        if (*status == u"20000000")
            return nonempty(stringAt(objectAt(object, QStringLiteral("result")), QStringLiteral("text")));
        if (*status == u"20000003")
            throw CustomAIProviderError(Code::unusableAudio);
        // Whole families are matched by their first three digits, for example 45000001 here.
        if (status->startsWith(u"450"))
            throw CustomAIProviderError(Code::invalidRequest);
        // The real HTTP status was within 200 to 299; 503 is put in its place so that callers
        // handle this as a server fault.
        if (status->startsWith(u"550"))
            throw CustomAIProviderError::withHTTPStatus(503);
        throw CustomAIProviderError(Code::invalidResponse);
    }
    throw CustomAIProviderError(Code::unsupportedProvider);
}

QString CustomAIProviderResponseParser::optimizedText(const CustomAIHTTPResponse& response)
{
    validateHTTP(response);
    const JsonKeyedContainer object = topLevelObject(response.body);
    // Unlike the recognition answer, the content here must be a plain string; an array of parts
    // gives nothing and so fails.
    const auto choices = objectsOf(arrayAt(object, QStringLiteral("choices")));
    if (!choices || choices->empty())
        throw CustomAIProviderError(Code::invalidResponse);
    return nonempty(
        stringAt(objectAt(choices->front(), QStringLiteral("message")), QStringLiteral("content")));
}

} // namespace vantro
