/*
 * Turns two text values of a JSON object into an update configuration, or into nothing at the
 * first check that fails. Both values pass through normalized() first, then the address and the
 * key are checked separately. Later users can rely on load() having done these checks.
 */
#include "Updates/SoftwareUpdateConfiguration.h"

#include <QByteArray>
#include <QJsonValue>

namespace vantro {
namespace {

std::optional<QString> normalized(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty() || text.contains(u"$(") || text.contains(u"${"))
        return std::nullopt;
    return text;
}

// The length test adds what the decoder lets through: 32 bytes take 44 characters with their "=",
// and the same key without it has 43, which is refused.
std::optional<QByteArray> strictBase64(const QString& text)
{
    const auto decoded
        = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Padding is required, as a strict decoder requires it. A character outside Latin-1
    // becomes "?" in toLatin1(), which the decoder refuses like any other non-Base64 byte.
    if (!decoded || text.size() % 4 != 0)
        return std::nullopt;
    return *decoded;
}

} // namespace

std::optional<SoftwareUpdateConfiguration> SoftwareUpdateConfiguration::load(const QJsonObject& info)
{
    const std::optional<QString> feedText = normalized(info.value(feedURLKey));
    const std::optional<QString> keyText = normalized(info.value(publicEDKeyKey));
    if (!feedText || !keyText)
        return std::nullopt;

    const QUrl url(*feedText, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != u"https")
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.hasQuery() || url.hasFragment()
        || url.authority().contains(u'@'))
        return std::nullopt;

    const std::optional<QByteArray> key = strictBase64(*keyText);
    if (!key || key->size() != 32)
        return std::nullopt;
    return SoftwareUpdateConfiguration { url, *keyText };
}

QByteArray SoftwareUpdateConfiguration::publicKeyBytes() const
{
    // This decoder skips invalid characters instead of failing, so the result is only as good as
    // the check made in load().
    return QByteArray::fromBase64(publicEDKey.toLatin1());
}

} // namespace vantro
