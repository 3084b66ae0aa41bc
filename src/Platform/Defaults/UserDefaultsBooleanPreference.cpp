/*
 * Keeps a one-way mark in the user defaults: reading folds an absent or differently typed value
 * into false, and setting goes through writeVerified, so true is reported only once the store has
 * given it back.
 */
#include "Platform/Defaults/UserDefaultsBooleanPreference.h"

#include "Platform/Defaults/UserDefaultsStoring.h"
#include "Platform/Defaults/UserDefaultsVerifiedWrite.h"

namespace vantro {

UserDefaultsBooleanPreference::UserDefaultsBooleanPreference(UserDefaultsStoring& userDefaults, QString key)
    : m_userDefaults(userDefaults)
    , m_key(std::move(key))
{
}

bool UserDefaultsBooleanPreference::isSet() const
{
    return m_userDefaults.boolean(m_key).value_or(false);
}

bool UserDefaultsBooleanPreference::set()
{
    return writeVerified(
        m_userDefaults, m_key, UserDefaultsValue(true), [this](const UserDefaultsStoring& userDefaults) {
            return userDefaults.boolean(m_key).value_or(false);
        });
}

} // namespace vantro
