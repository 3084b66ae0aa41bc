/*
 * Stores the dictation mode as its raw string under one key of the user defaults, with a read-back
 * check for saving.
 */
#include "Dictation/UserDefaultsDictationModeStore.h"

#include "Platform/Defaults/UserDefaultsVerifiedWrite.h"

namespace vantro {

UserDefaultsDictationModeStore::UserDefaultsDictationModeStore(UserDefaultsStoring& userDefaults, QString key)
    : m_userDefaults(userDefaults)
    , m_key(std::move(key))
{
}

DictationMode UserDefaultsDictationModeStore::loadMode() const
{
    const UserDefaultsRead<QString> stored = m_userDefaults.string(m_key);
    if (stored && *stored == rawValue(DictationMode::verbatim))
        return DictationMode::verbatim;
    // A missing key and an unknown string both end here: "Verbatim" with a capital loads as smart.
    return DictationMode::smart;
}

bool UserDefaultsDictationModeStore::saveMode(DictationMode mode)
{
    const QString raw = rawValue(mode);
    // The check reads the key again and compares it with the string to be saved.
    return writeVerified(m_userDefaults, m_key, UserDefaultsValue(raw),
        [&](const UserDefaultsStoring& userDefaults) { return userDefaults.string(m_key) == raw; });
}

} // namespace vantro
