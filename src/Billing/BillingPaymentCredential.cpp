#include "Billing/BillingPaymentCredential.h"

#include <QStringView>
#include <QUrl>
#include <QUrlQuery>

namespace vantro {

namespace {

constexpr qsizetype maximumUTF8Bytes = 2048;

bool isAsciiHexDigit(char32_t scalar)
{
    return (scalar >= U'0' && scalar <= U'9') || (scalar >= U'A' && scalar <= U'F')
        || (scalar >= U'a' && scalar <= U'f');
}

// White space and line breaks: the separators (Zs, Zl, Zp), U+0009 to U+000D and U+0085.
bool isWhiteSpaceOrNewline(char32_t scalar)
{
    return QChar::isSpace(scalar);
}

// Control and format characters (Cc, Cf).
bool isControlCharacter(char32_t scalar)
{
    const QChar::Category category = QChar::category(scalar);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

} // namespace

bool BillingPaymentCredential::isValidCodeURL(const std::optional<QString>& codeURL)
{
    if (!codeURL || codeURL->isEmpty())
        return false;
    const QString& value = *codeURL;
    if (value.toUtf8().size() > maximumUTF8Bytes)
        return false;
    const QList<uint> scalars = value.toUcs4();
    for (const uint scalar : scalars) {
        if (isWhiteSpaceOrNewline(scalar))
            return false;
    }
    for (const uint scalar : scalars) {
        if (isControlCharacter(scalar))
            return false;
    }
    if (!value.toLower().startsWith(QLatin1String("weixin://")))
        return false;
    if (!hasValidPercentEncoding(value))
        return false;

    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    if (url.scheme().compare(QLatin1String("weixin"), Qt::CaseInsensitive) != 0)
        return false;
    // An "@" in the authority introduces a user part, even an empty one.
    if (url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')) || !url.userName().isEmpty()
        || !url.password().isEmpty())
        return false;
    if (url.host().isEmpty())
        return false;
    if (!value.contains(QLatin1Char('?')))
        return true;
    if (!url.hasQuery())
        return false;
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    for (const auto& [name, itemValue] : items) {
        if (name.isEmpty())
            continue;
        if (!itemValue.isEmpty())
            return true;
    }
    return false;
}

bool BillingPaymentCredential::hasValidPercentEncoding(const QString& value)
{
    const QList<uint> scalars = value.toUcs4();
    for (qsizetype index = 0; index < scalars.size();) {
        if (scalars[index] != U'%') {
            ++index;
            continue;
        }
        if (index + 2 >= scalars.size())
            return false;
        if (!isAsciiHexDigit(scalars[index + 1]) || !isAsciiHexDigit(scalars[index + 2]))
            return false;
        index += 3;
    }
    return true;
}

} // namespace vantro
