#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vantro {

// One step of a coding path: an object key, or an index into an array. A key is either one
// the reading code asked for by name, or one the data brought along (an undeclared key, a
// key given twice); only the first kind is the program's own text.
struct JsonCodingKey {
    QString stringValue;
    std::optional<qsizetype> intValue;
    bool chosenByData = false;

    static JsonCodingKey key(QString key) { return JsonCodingKey { std::move(key), std::nullopt }; }
    static JsonCodingKey dataKey(QString key) { return JsonCodingKey { std::move(key), std::nullopt, true }; }
    static JsonCodingKey index(qsizetype index)
    {
        return JsonCodingKey { QStringLiteral("Index %1").arg(index), index };
    }

    bool operator==(const JsonCodingKey&) const = default;
};

// The keys and array indices from the root of a document down to one value.
using JsonCodingPath = QList<JsonCodingKey>;

// Renders a path with every key as it is: `session.access.extra`, `events[2].durationMs`.
QString jsonCodingPathText(const JsonCodingPath& path);
// Renders a path for descriptions and logs: as above, except that a key the data chose
// shows as "(data key)", so no text of the peer's choosing gets in (`session.(data key)`).
QString jsonCodingPathDescription(const JsonCodingPath& path);

} // namespace vantro
