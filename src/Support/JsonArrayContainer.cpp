/*
 * Steps through the children of one array node, handing out a decoder for each and moving a cursor
 * that never goes back.
 */
#include "Support/JsonArrayContainer.h"

#include "Support/JsonNode.h"

namespace vantro {

JsonArrayContainer::JsonArrayContainer(std::shared_ptr<const JsonDocument> document, const JsonNode* node)
    : m_document(std::move(document))
    , m_node(node)
{
}

JsonCodingPath JsonArrayContainer::codingPath() const
{
    return m_node->codingPath();
}

qsizetype JsonArrayContainer::count() const
{
    return static_cast<qsizetype>(m_node->childCount);
}

JsonDecoder JsonArrayContainer::nextDecoder()
{
    // Reading past the end fails at the index that was asked for: after both elements of a
    // two-element array, the path ends in [2].
    if (isAtEnd()) {
        JsonCodingPath path = codingPath();
        path.append(JsonCodingKey::index(m_currentIndex));
        throw JsonDecodingError(JsonDecodingError::Code::valueNotFound, path,
            QStringLiteral("The array has no element at this index."));
    }
    JsonDecoder element(m_document, &m_node->children[m_currentIndex]);
    // The cursor moves before the caller reads the element, so a failed read is not offered again.
    ++m_currentIndex;
    return element;
}

} // namespace vantro
