#pragma once

#include "CustomAI/CustomAIFieldDescriptor.h"
#include "CustomAI/CustomAIModelDescriptor.h"
#include "CustomAI/CustomAIOptimizationProviderID.h"

#include <QList>
#include <QString>

namespace vantro {

// One text-optimisation provider of the catalog: its names, the models the user may pick and
// the fields it needs, in the order the settings show them.
struct CustomAIOptimizationProviderDescriptor {
    CustomAIOptimizationProviderID id;
    QString zhName;
    QString enName;
    QList<CustomAIModelDescriptor> models;
    QList<CustomAIFieldDescriptor> fields;

    friend bool operator==(
        const CustomAIOptimizationProviderDescriptor&, const CustomAIOptimizationProviderDescriptor&)
        = default;
};

} // namespace vantro
