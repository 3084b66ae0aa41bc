#pragma once

#include "Support/JsonCodingKey.h"
#include "Support/JsonDecodingOptions.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace vantro {

struct JsonMember;

// One value of a document the strict reader built, as the reader's SAX events gave it. The
// tree is built once and then only read; every node knows its parent, so a failure can name
// the path to any value without each reader carrying its path along.
struct JsonNode {
    enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

    Kind kind = Kind::null;
    bool boolean = false;
    // For a number: whether it is a whole number in the signed 64-bit range, then exactly
    // `integer`; `number` is its nearest double either way.
    bool isInteger = false;
    qint64 integer = 0;
    double number = 0;
    QString text;
    std::vector<JsonNode> elements;
    std::vector<JsonMember> members; // in document order, each key once
    // For objects with many members: member indices in key order, for lookups.
    std::vector<std::uint32_t> membersByKey;

    const JsonNode* parent = nullptr;
    std::uint32_t indexInParent = 0; // the element's index, or the member's index

    // The value of a key (exact text), or nothing.
    const JsonNode* member(QStringView key) const;
    // Every key present, null values included, in UTF-16 code unit order.
    QStringList keys() const;
    // The keys and indices from the document's root down to this value.
    JsonCodingPath codingPath() const;
};

struct JsonMember {
    QString key;
    JsonNode value;
};

// A whole document with the settings it is read with; readers share it.
struct JsonDocument {
    JsonNode root;
    JsonDecodingOptions options;
};

} // namespace vantro
