/*
 * Builds the path and body bytes of a request. renderPath() fills a template from left to right,
 * passing each parameter through percentEncode(), so "/a/{}/b/{}" with "x y" and "z" becomes
 * "/a/x%20y/b/z".
 */
#include "API/APIRequestEncoding.h"

#include "Support/JsonWriter.h"

#include <stdexcept>

namespace vantro {

QByteArray APIRequestEncoding::percentEncode(const QString& value)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray encoded;
    // Works on UTF-8 bytes, not characters, so "é" becomes "%C3%A9".
    for (const char c : value.toUtf8()) {
        // Where char is signed, a byte above 0x7F would be negative and `byte >> 4` would index
        // outside the hex table.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
            || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xF];
        }
    }
    return encoded;
}

QByteArray APIRequestEncoding::renderPath(QByteArrayView pathTemplate, const QStringList& parameters)
{
    QByteArray path = pathTemplate.toByteArray();
    qsizetype from = 0;
    for (const QString& parameter : parameters) {
        const qsizetype placeholder = path.indexOf("{}", from);
        if (placeholder < 0)
            throw std::invalid_argument("more path parameters than placeholders");
        const QByteArray encoded = percentEncode(parameter);
        // Testing the encoded form is enough, since encoding leaves dots as they are.
        if (encoded == "." || encoded == "..")
            throw std::invalid_argument("a path parameter that is a dot segment");
        path.replace(placeholder, 2, encoded);
        // Continues after the inserted text, which cannot hold a placeholder itself because braces
        // are encoded.
        from = placeholder + encoded.size();
    }
    if (path.indexOf("{}", from) >= 0)
        throw std::invalid_argument("a path placeholder without a parameter");
    return path;
}

QByteArray APIRequestEncoding::jsonBody(
    const QJsonObject& object, const APIClientConfiguration& configuration)
{
    return JsonWriter::write(object, configuration.jsonWriting);
}

} // namespace vantro
