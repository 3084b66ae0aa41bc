#include "Support/JsonArrayContainer.h"

namespace vantro {

JsonArrayContainer::JsonArrayContainer(
    QJsonArray array, JsonCodingPath codingPath, std::shared_ptr<const JsonDecodingOptions> options)
    : m_array(std::move(array))
    , m_codingPath(std::move(codingPath))
    , m_options(std::move(options))
{
}

JsonDecoder JsonArrayContainer::nextDecoder()
{
    JsonCodingPath path = m_codingPath;
    path.append(JsonCodingKey::index(m_currentIndex));
    if (isAtEnd()) {
        throw JsonDecodingError(JsonDecodingError::Code::valueNotFound, path,
            QStringLiteral("The array has no element at this index."));
    }
    JsonDecoder element(m_array.at(m_currentIndex), std::move(path), m_options);
    ++m_currentIndex;
    return element;
}

} // namespace vantro
