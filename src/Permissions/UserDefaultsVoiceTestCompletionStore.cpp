#include "Permissions/UserDefaultsVoiceTestCompletionStore.h"

#include "Platform/Defaults/UserDefaultsVerifiedWrite.h"
#include "Platform/Defaults/UserDefaultsStoring.h"

namespace vantro {

UserDefaultsVoiceTestCompletionStore::UserDefaultsVoiceTestCompletionStore(
    UserDefaultsStoring& userDefaults, QString key)
    : m_userDefaults(userDefaults)
    , m_key(std::move(key))
{
}

bool UserDefaultsVoiceTestCompletionStore::isCompleted() const
{
    return m_userDefaults.boolean(m_key).value_or(false);
}

bool UserDefaultsVoiceTestCompletionStore::markCompleted()
{
    return writeVerified(
        m_userDefaults, m_key, UserDefaultsValue(true), [this](const UserDefaultsStoring& userDefaults) {
            return userDefaults.boolean(m_key).value_or(false);
        });
}

} // namespace vantro
