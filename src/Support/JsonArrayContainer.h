#pragma once

#include "Support/JsonDecoder.h"

#include <type_traits>
#include <vector>

namespace vantro {

// The array view of one JSON array, read front to back. Each element's reader carries the
// element's index in its coding path.
class JsonArrayContainer {
public:
    // The array `node`, which lies in `document` (kept alive by the view).
    JsonArrayContainer(std::shared_ptr<const JsonDocument> document, const JsonNode* node);

    JsonCodingPath codingPath() const;
    qsizetype count() const;
    qsizetype currentIndex() const { return m_currentIndex; }
    bool isAtEnd() const { return m_currentIndex >= count(); }

    // A reader at the next element (value not found when the array is exhausted).
    JsonDecoder nextDecoder();

    // Reads every remaining element in order with `read(const JsonDecoder&)`; the first
    // failing element fails the whole read.
    template <typename Read>
    auto decodeAll(Read&& read) -> std::vector<std::invoke_result_t<Read, const JsonDecoder&>>
    {
        std::vector<std::invoke_result_t<Read, const JsonDecoder&>> elements;
        elements.reserve(static_cast<std::size_t>(count() - currentIndex()));
        while (!isAtEnd())
            elements.push_back(read(nextDecoder()));
        return elements;
    }

private:
    std::shared_ptr<const JsonDocument> m_document;
    const JsonNode* m_node;
    qsizetype m_currentIndex = 0;
};

} // namespace vantro
