/*
 * Keeps the shortcut as encoded bytes under one key, with the Fn shortcut standing in when reading
 * or decoding gives nothing.
 */
#include "Input/UserDefaultsShortcutStore.h"

#include "Platform/Defaults/UserDefaultsVerifiedWrite.h"

namespace vantro {

UserDefaultsShortcutStore::UserDefaultsShortcutStore(UserDefaultsStoring& userDefaults, QString key)
    : m_userDefaults(userDefaults)
    , m_key(std::move(key))
{
}

ProductShortcut UserDefaultsShortcutStore::loadShortcut() const
{
    const UserDefaultsRead<QByteArray> data = m_userDefaults.data(m_key);
    if (!data)
        return ProductShortcut::defaultFn();
    return ProductShortcut::decode(*data).value_or(ProductShortcut::defaultFn());
}

bool UserDefaultsShortcutStore::saveShortcut(const ProductShortcut& shortcut)
{
    const QByteArray encoded = shortcut.encode();
    // The check reads the key again and compares bytes, so it needs the same encoding that was
    // handed over for writing.
    return writeVerified(m_userDefaults, m_key, UserDefaultsValue(encoded),
        [&](const UserDefaultsStoring& userDefaults) { return userDefaults.data(m_key) == encoded; });
}

} // namespace vantro
