#include "Support/JsonNode.h"

#include <algorithm>

namespace vantro {

const JsonNode* JsonNode::member(QStringView key) const
{
    if (membersByKey.empty()) {
        for (const JsonMember& candidate : members) {
            if (QStringView(candidate.key) == key)
                return &candidate.value;
        }
        return nullptr;
    }
    const auto found = std::lower_bound(membersByKey.begin(), membersByKey.end(), key,
        [this](std::uint32_t index, QStringView wanted) { return QStringView(members[index].key) < wanted; });
    if (found == membersByKey.end() || QStringView(members[*found].key) != key)
        return nullptr;
    return &members[*found].value;
}

QStringList JsonNode::keys() const
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(members.size()));
    for (const JsonMember& candidate : members)
        list.append(candidate.key);
    std::sort(list.begin(), list.end());
    return list;
}

JsonCodingPath JsonNode::codingPath() const
{
    JsonCodingPath path;
    for (const JsonNode* node = this; node->parent; node = node->parent) {
        if (node->parent->kind == Kind::object)
            path.prepend(JsonCodingKey::key(node->parent->members[node->indexInParent].key));
        else
            path.prepend(JsonCodingKey::index(node->indexInParent));
    }
    return path;
}

} // namespace vantro
