/*
 * Keeps the last consumed installation identifier as text in the preferences, parsed back into a
 * UUID when read.
 */
#include "Installation/UserDefaultsProductInstallReceiptConsumer.h"

#include "Platform/Defaults/UserDefaultsStoring.h"
#include "Support/CanonicalUUID.h"

namespace vantro {

UserDefaultsProductInstallReceiptConsumer::UserDefaultsProductInstallReceiptConsumer(
    std::shared_ptr<UserDefaultsStoring> userDefaults, QString key)
    : m_userDefaults(std::move(userDefaults))
    , m_key(std::move(key))
{
}

QString UserDefaultsProductInstallReceiptConsumer::canonicalText(const QUuid& identifier)
{
    // QUuid gives lower-case hex digits, so "ab12" in an identifier is stored as "AB12".
    return identifier.toString(QUuid::WithoutBraces).toUpper();
}

QCoro::Task<std::optional<QUuid>> UserDefaultsProductInstallReceiptConsumer::lastConsumedIdentifier()
{
    const UserDefaultsRead<QString> text = m_userDefaults->string(m_key);
    // An absent entry is an answer, not an error.
    if (!text)
        co_return std::nullopt;
    co_return parseCanonicalUUID(*text);
}

QCoro::Task<> UserDefaultsProductInstallReceiptConsumer::markConsumed(QUuid identifier)
{
    const QString text = canonicalText(identifier);
    m_userDefaults->setString(m_key, text);
    // Only this read shows whether the write took: absent or different text throws, so the caller
    // does not go on as if consumed.
    const UserDefaultsRead<QString> readBack = m_userDefaults->string(m_key);
    if (!readBack || *readBack != text)
        throw Error(ErrorCode::writeFailed);
    co_return;
}

} // namespace vantro
