#include "Billing/BillingOrderID.h"

#include <QHashFunctions>

namespace vantro {

namespace {

constexpr qsizetype identifierLength = 32;
constexpr QStringView alphabet = u"0123456789ABCDEFGHJKMNPQRSTVWXYZ";

} // namespace

bool BillingOrderID::isValid(const QString& rawValue)
{
    // Every valid character is one ASCII byte, so 32 UTF-16 units of the alphabet are
    // also exactly 32 UTF-8 bytes; anything outside the alphabet fails the loop.
    if (rawValue.size() != identifierLength)
        return false;
    for (const QChar character : rawValue) {
        if (!alphabet.contains(character))
            return false;
    }
    return true;
}

std::optional<BillingOrderID> BillingOrderID::make(const QString& rawValue)
{
    if (!isValid(rawValue))
        return std::nullopt;
    return BillingOrderID(rawValue);
}

std::size_t qHash(const BillingOrderID& id, std::size_t seed)
{
    return qHash(id.rawValue(), seed);
}

} // namespace vantro
