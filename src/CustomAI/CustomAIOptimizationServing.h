#pragma once

#include "CustomAI/CustomAIRuntimeSelection.h"
#include "TextOptimization/TextOptimizationPrompt.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <stop_token>

namespace vantro {

// Text optimisation by the user's chat provider: the raw transcript and the built-in prompt
// in, the refined text out.
class CustomAIOptimizationServing {
public:
    virtual ~CustomAIOptimizationServing() = default;

    virtual QCoro::Task<QString> optimize(QString rawText, TextOptimizationPrompt prompt,
        CustomAIRuntimeSelection selection, std::stop_token token)
        = 0;
};

} // namespace vantro
