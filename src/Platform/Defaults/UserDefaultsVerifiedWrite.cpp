/*
 * Guards a write by a caller-supplied read-back test and undoes it when the test fails.
 */
#include "Platform/Defaults/UserDefaultsVerifiedWrite.h"

namespace vantro {

bool writeVerified(UserDefaultsStoring& userDefaults, const QString& key, const UserDefaultsValue& value,
    const std::function<bool(const UserDefaultsStoring&)>& readBackMatches)
{
    // Must be taken before setObject, which replaces the value needed for the restore below.
    const std::optional<UserDefaultsValue> previous = userDefaults.object(key);
    userDefaults.setObject(key, value);
    if (readBackMatches(userDefaults))
        return true;
    if (previous)
        userDefaults.setObject(key, *previous);
    else
        userDefaults.removeObject(key);
    return false;
}

} // namespace vantro
