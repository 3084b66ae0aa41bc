/*
 * Converts each accepted text type to the UTF-8 bytes a log field stores.
 */
#include "Support/LogField.h"

namespace vantro::LogFieldDetail {

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

QByteArray utf8(QStringView text)
{
    return text.toUtf8();
}

QByteArray utf8(QLatin1StringView text)
{
    return QString(text).toUtf8();
}

QByteArray utf8(std::string_view text)
{
    // The bytes are copied unconverted, so they must already be UTF-8.
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace vantro::LogFieldDetail
