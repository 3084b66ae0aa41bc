#pragma once

#include "Authentication/AccountIdentity.h"

#include <QString>

#include <optional>
#include <ostream>

namespace vantro {

// What the service reports about the signed-in account. The phone number is already masked
// by the service; the identity is filled in once it has been resolved, and until then the
// account cannot be keyed.
struct AccountSummary {
    QString maskedPhone;
    bool loggedIn = false;
    std::optional<AccountIdentity> identity;

    // The masked phone for descriptions: the service's text only when it has the masked form
    // "1[3-9]D****DDDD" (D an ASCII digit), otherwise the fixed "(unrecognised)", so a
    // description never carries other text of the service's choosing.
    QString maskedPhoneDescription() const;

    // "AccountSummary(maskedPhone: 138****0000, loggedIn: true, identity: AccountIdentity(redacted))";
    // the identity shows as "none" until it is known.
    QString toString() const;

    friend bool operator==(const AccountSummary&, const AccountSummary&) = default;
    friend std::ostream& operator<<(std::ostream& stream, const AccountSummary& account)
    {
        return stream << account.toString().toStdString();
    }
    friend void PrintTo(const AccountSummary& account, std::ostream* stream) { *stream << account; }
};

} // namespace vantro
