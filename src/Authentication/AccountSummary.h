#pragma once

#include "Authentication/AccountIdentity.h"

#include <QString>
#include <optional>

namespace vantro {

// The signed-in account as the product flow holds it. The identity is filled in once it
// has been resolved; until then the account cannot be keyed.
struct AccountSummary {
    QString maskedPhone;
    bool loggedIn = false;
    std::optional<AccountIdentity> identity;

    friend bool operator==(const AccountSummary&, const AccountSummary&) = default;
};

} // namespace vantro
