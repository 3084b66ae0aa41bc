#pragma once

#include <QString>

namespace vantro {

class UserDefaultsStoring;

// A mark kept as the Boolean true under one user-defaults key. An absent value, or one of
// another type, reads as not set.
class UserDefaultsBooleanPreference {
public:
    UserDefaultsBooleanPreference(UserDefaultsStoring& userDefaults, QString key);

    bool isSet() const;
    // Stores true and reads it back; when the read-back fails the earlier value (or its
    // absence) is put back and the answer is false.
    bool set();

private:
    UserDefaultsStoring& m_userDefaults;
    const QString m_key;
};

} // namespace vantro
