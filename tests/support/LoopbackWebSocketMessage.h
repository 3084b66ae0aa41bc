#pragma once

#include <QByteArray>
#include <QString>

#include <iosfwd>

namespace vantro {

// One WebSocket message, text or binary, as a loopback server received it.
struct LoopbackWebSocketMessage {
    enum class Kind { text, binary };

    Kind kind = Kind::text;
    QString text; // for text messages
    QByteArray data; // for binary messages

    static LoopbackWebSocketMessage makeText(QString text) { return { Kind::text, std::move(text), {} }; }
    static LoopbackWebSocketMessage makeBinary(QByteArray data)
    {
        return { Kind::binary, {}, std::move(data) };
    }
    bool isText() const { return kind == Kind::text; }

    bool operator==(const LoopbackWebSocketMessage&) const = default;
};

void PrintTo(const LoopbackWebSocketMessage& message, std::ostream* out);

} // namespace vantro
