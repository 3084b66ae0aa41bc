#pragma once

#include "Support/JsonCodingKey.h"
#include "Support/JsonDecodingOptions.h"

#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace vantro {

// Storage for one document's nodes and texts: blocks that are only ever added to, so what
// is placed in them never moves, and that are freed all at once with the document. Reading
// a body therefore costs a few allocations in all instead of several for each value.
class JsonArena {
public:
    // Room for `count` objects of a type that needs no destructor, left uninitialised.
    template <typename T> T* allocate(std::size_t count)
    {
        static_assert(std::is_trivially_destructible_v<T>);
        return static_cast<T*>(allocateBytes(count * sizeof(T), alignof(T)));
    }

    JsonArena(); // leaves the inline block uninitialised
    JsonArena(const JsonArena&) = delete;
    JsonArena& operator=(const JsonArena&) = delete;

private:
    void* allocateBytes(std::size_t size, std::size_t alignment);

    // The first block lies in the arena itself, which holds a typical API answer whole.
    alignas(std::max_align_t) std::byte m_inline[3072];
    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    std::byte* m_next = m_inline;
    std::size_t m_left = sizeof(m_inline);
};

// Whether two texts are the same UTF-16 code units: what key lookups ask, without
// QStringView's general comparison.
inline bool sameText(QStringView a, QStringView b)
{
    return a.size() == b.size()
        && (a.isEmpty()
            || std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.size()) * sizeof(QChar)) == 0);
}

// One value of a document the strict reader built, as the reader's SAX events gave it. The
// tree is built once and then only read; every node knows its parent, so a failure can name
// the path to any value without each reader carrying its path along. Texts and children
// live in the document's arena.
struct JsonNode {
    enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

    Kind kind = Kind::null;
    bool boolean = false;
    // For a number: whether it is a whole number in the signed 64-bit range, then exactly
    // `integer`; `number` is its nearest double either way.
    bool isInteger = false;
    std::uint32_t childCount = 0;
    qint64 integer = 0;
    double number = 0;
    QStringView text; // a string's text
    QStringView key; // the key this value stands under, when its parent is an object
    // An array's elements or an object's members (each key once), in document order.
    JsonNode* children = nullptr;
    // For objects with many members: member indices in key order, for lookups.
    const std::uint32_t* membersByKey = nullptr;

    const JsonNode* parent = nullptr;
    std::uint32_t indexInParent = 0; // the element's index, or the member's index

    std::span<const JsonNode> childNodes() const { return { children, childCount }; }
    // The value of a key (exact text), or nothing.
    const JsonNode* member(QStringView key) const;
    // Every key present, null values included, in UTF-16 code unit order.
    QStringList keys() const;
    // The keys and indices from the document's root down to this value.
    JsonCodingPath codingPath() const;
};

// A whole document with the settings it is read with; readers share it.
struct JsonDocument {
    JsonArena arena;
    JsonNode root;
    JsonDecodingOptions options;
};

} // namespace vantro
