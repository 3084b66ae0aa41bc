#pragma once

#include "API/APIClientConfiguration.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace vantro {

// The pieces every operation's request builder shares.
class APIRequestEncoding {
public:
    // UTF-8, every byte percent-encoded (upper-case hex) except ASCII letters, digits and
    // "-", ".", "_", "~". A space becomes "%20", a slash "%2F".
    static QByteArray percentEncode(const QString& value);

    // Puts each parameter, encoded, into the next "{}" of the template. A parameter that is
    // exactly "." or ".." is refused: as a path segment it would be resolved away and the
    // request would reach another endpoint, and its escaped form "%2E" does not survive
    // QUrl, which decodes escaped unreserved characters. Throws std::invalid_argument for
    // such a parameter and when the parameters do not match the placeholders.
    static QByteArray renderPath(QByteArrayView pathTemplate, const QStringList& parameters);

    // The schema's JSON written with the client's settings. Throws JsonEncodingError.
    static QByteArray jsonBody(const QJsonObject& object, const APIClientConfiguration& configuration);

    static constexpr QByteArrayView jsonContentType = "application/json; charset=utf-8";
};

} // namespace vantro
