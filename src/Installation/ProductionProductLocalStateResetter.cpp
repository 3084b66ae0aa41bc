#include "Installation/ProductionProductLocalStateResetter.h"

#include "Authentication/CredentialStoring.h"
#include "Platform/Defaults/UserDefaultsStoring.h"

namespace vantro {

ProductionProductLocalStateResetter::ProductionProductLocalStateResetter(
    std::shared_ptr<CredentialStoring> credentials, std::shared_ptr<UserDefaultsStoring> userDefaults,
    QString persistentDomainName)
    : m_credentials(std::move(credentials))
    , m_userDefaults(std::move(userDefaults))
    , m_persistentDomainName(std::move(persistentDomainName))
{
}

QCoro::Task<> ProductionProductLocalStateResetter::deleteStoredCredential()
{
    const std::shared_ptr<CredentialStoring> credentials = m_credentials;
    co_await credentials->deleteCredential();
}

QCoro::Task<> ProductionProductLocalStateResetter::resetPreferences()
{
    // The user-defaults store is the one domain this application has (named
    // m_persistentDomainName): removing the domain is removing all of it.
    m_userDefaults->removeAll();
    if (!m_userDefaults->isEmpty())
        throw Error(ErrorCode::preferencesResetFailed);
    co_return;
}

} // namespace vantro
