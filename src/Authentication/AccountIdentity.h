#pragma once

#include <QString>
#include <ostream>

namespace vantro {

// Which account, on which back end: the key under which per-account state is kept. Its
// printed form never shows the identifier.
struct AccountIdentity {
    QString backendNamespace;
    QString accountID;

    QString toString() const { return QStringLiteral("AccountIdentity(redacted)"); }

    friend bool operator==(const AccountIdentity&, const AccountIdentity&) = default;
    friend std::ostream& operator<<(std::ostream& stream, const AccountIdentity&)
    {
        return stream << "AccountIdentity(redacted)";
    }
};

} // namespace vantro
