#pragma once

#include "API/HttpBody.h"
#include "API/HttpFields.h"

#include <memory>

namespace vantro {

// One response as a transport hands it to the client: the status, the header fields in
// arrival order and the body, or none when the response carried no bytes.
struct HttpResponse {
    int statusCode = 0;
    HttpFields headerFields;
    std::shared_ptr<const HttpBody> body;
};

} // namespace vantro
