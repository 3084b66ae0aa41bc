#pragma once

#include "Platform/Defaults/UserDefaultsReadError.h"
#include "Platform/Defaults/UserDefaultsValue.h"

#include <QString>
#include <expected>
#include <optional>

namespace vantro {

template <typename T> using UserDefaultsRead = std::expected<T, UserDefaultsReadError>;

// The user-defaults domain of the application: a flat map from keys to typed values that
// survives restarts. Every value reads back exactly as it was written, with its type.
// Used on the main thread.
class UserDefaultsStoring {
public:
    virtual ~UserDefaultsStoring();

    // The value under the key, whatever its type, or none.
    virtual std::optional<UserDefaultsValue> object(const QString& key) const = 0;
    // Stores the value under the key, replacing any value of any type. When the domain
    // cannot keep the change, the key keeps what it held before, so a read-back shows it.
    virtual void setObject(const QString& key, const UserDefaultsValue& value) = 0;
    virtual void removeObject(const QString& key) = 0;
    // Removes every key of the domain.
    virtual void removeAll() = 0;
    // Whether the domain holds no entry at all; a domain that cannot be read is not known to
    // be empty and answers false.
    virtual bool isEmpty() const = 0;

    UserDefaultsRead<QByteArray> data(const QString& key) const;
    UserDefaultsRead<QString> string(const QString& key) const;
    UserDefaultsRead<QStringList> stringArray(const QString& key) const;
    UserDefaultsRead<bool> boolean(const QString& key) const;
    UserDefaultsRead<qint64> integer(const QString& key) const;

    void setData(const QString& key, const QByteArray& value) { setObject(key, UserDefaultsValue(value)); }
    void setString(const QString& key, const QString& value) { setObject(key, UserDefaultsValue(value)); }
    void setStringArray(const QString& key, const QStringList& value)
    {
        setObject(key, UserDefaultsValue(value));
    }
    void setBoolean(const QString& key, bool value) { setObject(key, UserDefaultsValue(value)); }
    void setInteger(const QString& key, qint64 value) { setObject(key, UserDefaultsValue(value)); }

private:
    template <typename T> UserDefaultsRead<T> typed(const QString& key) const;
};

} // namespace vantro
