/*
 * Converts the refresh credential to and from its stored JSON bytes. Both directions share the
 * three key names, and decode checks size, shape and key set before it reads a value.
 */
#include "Authentication/CredentialCodec.h"

#include "Support/JsonKeyedContainer.h"
#include "Support/JsonReader.h"
#include "Support/JsonWriter.h"

#include <QJsonObject>

namespace vantro {

namespace {

const QString refreshTokenKey = QStringLiteral("refreshToken");
const QString sessionIDKey = QStringLiteral("sessionID");
const QString maskedPhoneKey = QStringLiteral("maskedPhone");

} // namespace

StoredRefreshCredential CredentialCodec::decode(const QByteArray& data)
{
    const JsonDecoder root = JsonReader::read(data, maximumBytes);
    // The lambda confines the catch to the shape test, so a JsonDecodingError from the value reads
    // below keeps its own type.
    JsonKeyedContainer container = [&] {
        try {
            return root.keyedContainer();
        } catch (const JsonDecodingError&) {
            throw Error(Error::Code::invalidShape);
        }
    }();
    // A member added to encode must be allowed here too, or decode refuses what encode wrote.
    for (const QString& key : container.allKeys()) {
        if (key != refreshTokenKey && key != sessionIDKey && key != maskedPhoneKey)
            throw Error(Error::Code::invalidShape);
    }
    // This tests presence only: a null "refreshToken" passes here and fails in decodeString.
    if (!container.contains(refreshTokenKey) || !container.contains(sessionIDKey))
        throw Error(Error::Code::invalidShape);

    StoredRefreshCredential credential;
    credential.refreshToken = SecretString(container.decodeString(refreshTokenKey));
    credential.sessionID = container.decodeString(sessionIDKey);
    credential.maskedPhone = container.decodeStringIfPresent(maskedPhoneKey);
    return credential;
}

QByteArray CredentialCodec::encode(const StoredRefreshCredential& credential)
{
    QJsonObject object {
        { refreshTokenKey, credential.refreshToken.reveal() },
        { sessionIDKey, credential.sessionID },
    };
    if (credential.maskedPhone)
        object.insert(maskedPhoneKey, *credential.maskedPhone);
    return JsonWriter::write(object, JsonWriter::Options {});
}

} // namespace vantro
