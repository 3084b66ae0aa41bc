#pragma once

#include <QStringView>

namespace vantro {

// Identifiers the cloud service issues (accounts, SMS challenges) are exactly 32 characters
// of Crockford's base-32 alphabet, upper case only: "0123456789ABCDEFGHJKMNPQRSTVWXYZ"
// (I, L, O and U are not in it). The length is tested first (32 UTF-8 bytes), then every
// scalar.
bool isServiceIdentifier(QStringView text);

} // namespace vantro
