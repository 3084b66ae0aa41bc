/*
 * Keeps values in a hash by key: an unknown key reads as nullopt, setting a key again replaces its
 * value, and removing an unknown key changes nothing.
 */
#include "Platform/Defaults/InMemoryUserDefaults.h"

namespace vantro {

std::optional<UserDefaultsValue> InMemoryUserDefaults::object(const QString& key) const
{
    auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

void InMemoryUserDefaults::setObject(const QString& key, const UserDefaultsValue& value)
{
    m_values.insert(key, value);
}

void InMemoryUserDefaults::removeObject(const QString& key)
{
    m_values.remove(key);
}

void InMemoryUserDefaults::removeAll()
{
    m_values.clear();
}

} // namespace vantro
