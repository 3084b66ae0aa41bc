#pragma once

#include "Support/VantroLanguage.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace vantro {

// How the runtime reaches the result-fallback window.
class ResultFallbackPresenting {
public:
    // Retries the insertion; true when the text was written this time.
    using RetryOperation = std::function<QCoro::Task<bool>()>;

    virtual ~ResultFallbackPresenting() = default;

    virtual void show(
        const QString& text, VantroLanguage language, RetryOperation onRetry, std::function<void()> onClose)
        = 0;
    virtual void hide() = 0;
};

} // namespace vantro
