#pragma once

#include "API/HttpBody.h"
#include "API/HttpFields.h"

#include <iosfwd>
#include <memory>

namespace vantro {

// What an answer with a status the operation does not document carries: its header fields
// as received and its body unread (none when it had no bytes). Two payloads are equal when
// their fields are equal and they hold the same body object, or both none.
struct UndocumentedPayload {
    HttpFields headerFields;
    std::shared_ptr<const HttpBody> body;

    bool operator==(const UndocumentedPayload&) const = default;
};

std::size_t qHash(const UndocumentedPayload& payload, std::size_t seed = 0);
void PrintTo(const UndocumentedPayload& payload, std::ostream* out);

} // namespace vantro
