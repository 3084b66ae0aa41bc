/*
 * Hashes and prints a payload in line with its equality.
 */
#include "API/UndocumentedPayload.h"

#include <QHashFunctions>

#include <ostream>

namespace vantro {

std::size_t qHash(const UndocumentedPayload& payload, std::size_t seed)
{
    // Hashes the body's address, not its bytes, because equality compares the pointers too.
    return qHashMulti(seed, payload.headerFields, static_cast<const void*>(payload.body.get()));
}

void PrintTo(const UndocumentedPayload& payload, std::ostream* out)
{
    PrintTo(payload.headerFields, out);
    *out << (payload.body ? " with a body" : " without a body");
}

} // namespace vantro
