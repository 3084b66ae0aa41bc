/*
 * Hands out memory from blocks added as needed, and answers key lookups, key lists and coding
 * paths for JSON nodes. A node stores only its own key or index, so paths are rebuilt through the
 * parent links on demand.
 */
#include "Support/JsonNode.h"

#include <algorithm>

namespace vantro {

namespace {

// Blocks hold this much unless one value needs more.
constexpr std::size_t blockSize = 4096;

} // namespace

// Defined here, not defaulted in the class, so that a value-initialised document does not
// clear the inline block first.
JsonArena::JsonArena() { }

void* JsonArena::allocateBytes(std::size_t size, std::size_t alignment)
{
    // Bytes to skip to the next aligned address: at address 13 with alignment 8, 8 - 5 = 3. The
    // outer remainder turns 8 into 0 when the address is already aligned.
    const std::size_t padding
        = (alignment - reinterpret_cast<std::uintptr_t>(m_next) % alignment) % alignment;
    if (m_left < padding + size) {
        // The added alignment covers the largest possible padding, so the repeated call below fits
        // and does not recurse again.
        const std::size_t length = std::max(blockSize, size + alignment);
        m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(length));
        m_next = m_blocks.back().get();
        m_left = length;
        return allocateBytes(size, alignment);
    }
    void* placed = m_next + padding;
    m_next += padding + size;
    m_left -= padding + size;
    return placed;
}

const JsonNode* JsonNode::member(QStringView wanted) const
{
    if (!membersByKey) {
        for (const JsonNode& candidate : childNodes()) {
            if (sameText(candidate.key, wanted))
                return &candidate;
        }
        return nullptr;
    }
    // The index lists child positions sorted by key, in the same order the comparison below uses;
    // the binary search relies on that.
    const std::uint32_t* end = membersByKey + childCount;
    const std::uint32_t* found = std::lower_bound(membersByKey, end, wanted,
        [this](std::uint32_t index, QStringView key) { return children[index].key < key; });
    // The search stops at the first key not less than the wanted one, which may be a different
    // key.
    if (found == end || !sameText(children[*found].key, wanted))
        return nullptr;
    return &children[*found];
}

QStringList JsonNode::keys() const
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(childCount));
    for (const JsonNode& candidate : childNodes())
        list.append(candidate.key.toString());
    std::sort(list.begin(), list.end());
    return list;
}

JsonCodingPath JsonNode::codingPath() const
{
    JsonCodingPath path;
    // Walks from the value up to the root, hence the prepending; the root has no parent and adds
    // no step, so its path is empty.
    for (const JsonNode* node = this; node->parent; node = node->parent) {
        if (node->parent->kind == Kind::object)
            path.prepend(JsonCodingKey::key(node->key.toString()));
        else
            path.prepend(JsonCodingKey::index(node->indexInParent));
    }
    return path;
}

} // namespace vantro
