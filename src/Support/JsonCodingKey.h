#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vantro {

// One step of a coding path: an object key, or an index into an array.
struct JsonCodingKey {
    QString stringValue;
    std::optional<qsizetype> intValue;

    static JsonCodingKey key(QString key) { return JsonCodingKey { std::move(key), std::nullopt }; }
    static JsonCodingKey index(qsizetype index)
    {
        return JsonCodingKey { QStringLiteral("Index %1").arg(index), index };
    }

    bool operator==(const JsonCodingKey&) const = default;
};

// The keys and array indices from the root of a document down to one value.
using JsonCodingPath = QList<JsonCodingKey>;

// Renders a path for messages and tests: `session.access.extra`, `events[2].durationMs`.
QString jsonCodingPathText(const JsonCodingPath& path);

} // namespace vantro
