#pragma once

#include "CustomAI/CustomAIHTTPRequest.h"
#include "CustomAI/CustomAIHTTPResponse.h"

#include <QCoro/QCoroTask>

#include <stop_token>

namespace vantro {

// Sends one request to a custom provider and hands back its answer without judging it.
class CustomAIHTTPTransporting {
public:
    virtual ~CustomAIHTTPTransporting() = default;

    // The largest body every caller accepts.
    static constexpr qint64 maximumResponseBytes = 2 * 1024 * 1024;

    // Stopping `token` ends the request with CancellationError.
    virtual QCoro::Task<CustomAIHTTPResponse> send(
        CustomAIHTTPRequest request, qint64 maximumResponseBytes, std::stop_token token)
        = 0;
};

} // namespace vantro
