#pragma once

#include "Platform/Defaults/UserDefaultsStoring.h"

#include <QHash>

namespace vantro {

// A user-defaults domain that lives only in memory: for tests, and wherever a domain must
// exist without touching the user's files.
class InMemoryUserDefaults : public UserDefaultsStoring {
public:
    std::optional<UserDefaultsValue> object(const QString& key) const override;
    void setObject(const QString& key, const UserDefaultsValue& value) override;
    void removeObject(const QString& key) override;
    void removeAll() override;
    bool isEmpty() const override { return m_values.isEmpty(); }

private:
    QHash<QString, UserDefaultsValue> m_values;
};

} // namespace vantro
