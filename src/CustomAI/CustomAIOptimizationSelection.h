#pragma once

#include "CustomAI/CustomAIFieldID.h"
#include "CustomAI/CustomAIOptimizationProviderID.h"

#include <QString>

#include <map>

namespace vantro {

// One text-optimisation profile of the configuration document: the provider, the chosen
// model and the values of the provider's plain fields. Secret values never appear here.
struct CustomAIOptimizationSelection {
    CustomAIOptimizationProviderID providerID;
    QString modelID;
    std::map<CustomAIFieldID, QString> nonsecretValues;

    friend bool operator==(const CustomAIOptimizationSelection&, const CustomAIOptimizationSelection&)
        = default;
};

} // namespace vantro
