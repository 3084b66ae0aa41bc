/*
 * Hands the acceptance to a member built on the given store and key; `markAccepted` returns its
 * answer.
 */
#include "Product/UserDefaultsCloudDisclosureAcceptanceStore.h"

namespace vantro {

UserDefaultsCloudDisclosureAcceptanceStore::UserDefaultsCloudDisclosureAcceptanceStore(
    UserDefaultsStoring& userDefaults, QString key)
    : m_acceptance(userDefaults, std::move(key))
{
}

bool UserDefaultsCloudDisclosureAcceptanceStore::markAccepted()
{
    return m_acceptance.set();
}

} // namespace vantro
