#pragma once

#include "API/HttpRequest.h"

#include <QByteArray>

#include <optional>

namespace vantro {

// A request as an operation built it from its input: the head, and the body bytes for the
// operations that send one.
struct PreparedRequest {
    HttpRequest request;
    std::optional<QByteArray> body;
};

} // namespace vantro
