/*
 * Hands the voice-test mark to one Boolean preference, whose own answers tell the caller whether
 * it is set or was stored.
 */
#include "Permissions/UserDefaultsVoiceTestCompletionStore.h"

namespace vantro {

UserDefaultsVoiceTestCompletionStore::UserDefaultsVoiceTestCompletionStore(
    UserDefaultsStoring& userDefaults, QString key)
    : m_mark(userDefaults, std::move(key))
{
}

bool UserDefaultsVoiceTestCompletionStore::isCompleted() const
{
    return m_mark.isSet();
}

bool UserDefaultsVoiceTestCompletionStore::markCompleted()
{
    return m_mark.set();
}

} // namespace vantro
