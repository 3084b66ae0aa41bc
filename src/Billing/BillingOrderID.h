#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <ostream>

namespace vantro {

// The identifier of a payment order: exactly 32 characters of the upper-case Crockford
// base-32 alphabet ("0123456789ABCDEFGHJKMNPQRSTVWXYZ"). Only a valid identifier can exist,
// so one can be put into a request path without changing what the path names.
class BillingOrderID {
public:
    // No value unless `rawValue` is a valid identifier.
    static std::optional<BillingOrderID> make(const QString& rawValue);
    static std::optional<BillingOrderID> fromRawValue(const QString& rawValue) { return make(rawValue); }

    static bool isValid(const QString& rawValue);

    const QString& rawValue() const { return m_rawValue; }

    bool operator==(const BillingOrderID&) const = default;

    friend void PrintTo(const BillingOrderID& id, std::ostream* out) { *out << id.m_rawValue.toStdString(); }

private:
    explicit BillingOrderID(QString rawValue)
        : m_rawValue(std::move(rawValue))
    {
    }

    QString m_rawValue;
};

std::size_t qHash(const BillingOrderID& id, std::size_t seed = 0);

} // namespace vantro
