/*
 * Builds the error for a failed JSON read, formatting the whole message at construction so that
 * what() only hands out stored bytes.
 */
#include "Support/JsonDecodingError.h"

namespace vantro {

JsonDecodingError::JsonDecodingError(Kind kind, JsonCodingPath codingPath, QString description)
    : m_kind(kind)
    , m_codingPath(std::move(codingPath))
    , m_description(std::move(description))
{
    // An empty path means the document's root and gets a marker, so the message always names a
    // place.
    const QString path
        = m_codingPath.isEmpty() ? QStringLiteral("<root>") : jsonCodingPathDescription(m_codingPath);
    m_what
        = (kindName(m_kind) + QStringLiteral(" at ") + path + QStringLiteral(": ") + m_description).toUtf8();
}

JsonDecodingError JsonDecodingError::locatedUnder(const JsonCodingPath& prefix) const
{
    // Constructing a new error formats the message again with the longer path: prefix session and
    // path id give session.id.
    return JsonDecodingError(m_kind, prefix + m_codingPath, m_description);
}

const char* JsonDecodingError::what() const noexcept
{
    // The pointer is valid only while this error exists.
    return m_what.constData();
}

QString JsonDecodingError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::keyNotFound:
        return QStringLiteral("key not found");
    case Kind::valueNotFound:
        return QStringLiteral("value not found");
    case Kind::typeMismatch:
        return QStringLiteral("type mismatch");
    case Kind::dataCorrupted:
        return QStringLiteral("data corrupted");
    }
    return QStringLiteral("unknown");
}

} // namespace vantro
