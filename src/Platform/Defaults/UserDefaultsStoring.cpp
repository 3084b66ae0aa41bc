/*
 * Builds the typed readers on the one virtual object() that a store implements. Each names its
 * type to typed(), which tells a missing key apart from a value of another type.
 */
#include "Platform/Defaults/UserDefaultsStoring.h"

namespace vantro {

UserDefaultsStoring::~UserDefaultsStoring() = default;

// The template can stay in this source file because only the five readers below instantiate it.
template <typename T> UserDefaultsRead<T> UserDefaultsStoring::typed(const QString& key) const
{
    std::optional<UserDefaultsValue> value = object(key);
    if (!value)
        return std::unexpected(UserDefaultsReadError::absent);
    // Nothing is converted: an integer 1 read as a Boolean is a typeMismatch. The value is a local
    // copy, so it can be moved out.
    if (T* typedValue = std::get_if<T>(&*value))
        return std::move(*typedValue);
    return std::unexpected(UserDefaultsReadError::typeMismatch);
}

UserDefaultsRead<QByteArray> UserDefaultsStoring::data(const QString& key) const
{
    return typed<QByteArray>(key);
}

UserDefaultsRead<QString> UserDefaultsStoring::string(const QString& key) const
{
    return typed<QString>(key);
}

UserDefaultsRead<QStringList> UserDefaultsStoring::stringArray(const QString& key) const
{
    return typed<QStringList>(key);
}

UserDefaultsRead<bool> UserDefaultsStoring::boolean(const QString& key) const
{
    return typed<bool>(key);
}

UserDefaultsRead<qint64> UserDefaultsStoring::integer(const QString& key) const
{
    return typed<qint64>(key);
}

} // namespace vantro
