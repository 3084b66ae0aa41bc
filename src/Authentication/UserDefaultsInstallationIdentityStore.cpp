/*
 * Reads and replaces one text under m_key in the user defaults, with both coroutines finishing
 * without ever suspending.
 */
#include "Authentication/UserDefaultsInstallationIdentityStore.h"

#include "Platform/Defaults/UserDefaultsStoring.h"

namespace vantro {

UserDefaultsInstallationIdentityStore::UserDefaultsInstallationIdentityStore(
    UserDefaultsStoring& userDefaults, QString key)
    : m_userDefaults(userDefaults)
    , m_key(std::move(key))
{
}

QCoro::Task<std::optional<QString>> UserDefaultsInstallationIdentityStore::recordedIdentity()
{
    const auto text = m_userDefaults.string(m_key);
    if (!text)
        co_return std::nullopt;
    co_return *text;
}

QCoro::Task<> UserDefaultsInstallationIdentityStore::replace(QString identity)
{
    // Taken as an object rather than a text, so a previous value of another type can also be put
    // back if the write does not hold.
    const auto previous = m_userDefaults.object(m_key);
    m_userDefaults.setString(m_key, identity);
    const auto readBack = m_userDefaults.string(m_key);
    if (readBack && *readBack == identity)
        co_return;
    if (previous)
        m_userDefaults.setObject(m_key, *previous);
    else
        m_userDefaults.removeObject(m_key);
    // Thrown only after the rollback, so the caller sees the failure with the old value already
    // set again.
    throw Error(Error::Code::writeFailed);
}

} // namespace vantro
