/*
 * Converts between media type text and the two cases, with rawValue() as the common ground for
 * equality and hashing.
 */
#include "API/AcceptableContentType.h"

#include <QHashFunctions>

#include <ostream>

namespace vantro {

namespace {
const QString jsonRawValue = QStringLiteral("application/json");
}

AcceptableContentType AcceptableContentType::fromRawValue(const QString& rawValue)
{
    // The whole text must match: "Application/JSON" becomes json, but "application/json;
    // charset=utf-8" becomes other, parameter included.
    if (rawValue.toLower() == jsonRawValue)
        return json();
    return other(rawValue);
}

QString AcceptableContentType::rawValue() const
{
    return m_case == Case::json ? jsonRawValue : m_other;
}

std::size_t qHash(const AcceptableContentType& type, std::size_t seed)
{
    // Hashes the same text that equality compares, so equal values hash alike.
    return qHash(type.rawValue(), seed);
}

void PrintTo(const AcceptableContentType& type, std::ostream* out)
{
    *out << (type.kind() == AcceptableContentType::Case::json ? "json" : "other(")
         << type.rawValue().toStdString() << (type.kind() == AcceptableContentType::Case::json ? "" : ")");
}

} // namespace vantro
