#include "Product/UserDefaultsOnboardingCompletionStore.h"

#include "Platform/Defaults/UserDefaultsVerifiedWrite.h"

#include <QCryptographicHash>
#include <algorithm>

namespace vantro {

UserDefaultsOnboardingCompletionStore::UserDefaultsOnboardingCompletionStore(
    UserDefaultsStoring& userDefaults, QString key)
    : m_userDefaults(userDefaults)
    , m_key(std::move(key))
{
}

std::optional<QString> UserDefaultsOnboardingCompletionStore::accountKey(const AccountSummary& account)
{
    if (!account.identity)
        return std::nullopt;
    const QString text
        = QStringLiteral("v2\n") + account.identity->backendNamespace + u'\n' + account.identity->accountID;
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QStringList UserDefaultsOnboardingCompletionStore::storedKeys() const
{
    return m_userDefaults.stringArray(m_key).value_or(QStringList());
}

bool UserDefaultsOnboardingCompletionStore::isCompleted(const AccountSummary& account) const
{
    const std::optional<QString> key = accountKey(account);
    return key && storedKeys().contains(*key);
}

bool UserDefaultsOnboardingCompletionStore::markCompleted(const AccountSummary& account)
{
    const std::optional<QString> key = accountKey(account);
    if (!key)
        return false;
    QStringList keys = storedKeys();
    keys.append(*key);
    // Ascending by UTF-16 code units, without repeats.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return writeVerified(
        m_userDefaults, m_key, UserDefaultsValue(keys), [&](const UserDefaultsStoring& userDefaults) {
            return userDefaults.stringArray(m_key).value_or(QStringList()).contains(*key);
        });
}

} // namespace vantro
