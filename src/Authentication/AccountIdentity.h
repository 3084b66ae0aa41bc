#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <ostream>

namespace vantro {

// Which account, on which back end: the key under which per-account state is kept. Two
// identities are equal exactly when the normalised back-end origin and the account
// identifier are. Its printed form never shows the identifier.
struct AccountIdentity {
    QString backendNamespace;
    QString accountID;

    // 32 UTF-8 bytes, every scalar from "0123456789ABCDEFGHJKMNPQRSTVWXYZ".
    static bool isValidAccountID(QStringView accountID);

    // The identity of `accountID` on the back end at `backendURL`. The address must be
    // https (any host) or http on exactly 127.0.0.1, without user, password, query or
    // fragment, with an empty path or "/"; the namespace is its lower-cased scheme and host
    // with the port only when it is not the scheme's default. Throws
    // AuthenticationServiceError::protocolViolation when either input is refused.
    static AccountIdentity make(const QUrl& backendURL, const QString& accountID);

    QString toString() const { return QStringLiteral("AccountIdentity(redacted)"); }

    friend bool operator==(const AccountIdentity&, const AccountIdentity&) = default;
    friend std::ostream& operator<<(std::ostream& stream, const AccountIdentity&)
    {
        return stream << "AccountIdentity(redacted)";
    }
    friend void PrintTo(const AccountIdentity& identity, std::ostream* stream) { *stream << identity; }
};

inline size_t qHash(const AccountIdentity& identity, size_t seed = 0)
{
    return qHashMulti(seed, identity.backendNamespace, identity.accountID);
}

} // namespace vantro
