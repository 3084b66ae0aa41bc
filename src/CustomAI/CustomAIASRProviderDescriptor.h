#pragma once

#include "CustomAI/CustomAIASRProviderID.h"
#include "CustomAI/CustomAIFieldDescriptor.h"
#include "CustomAI/CustomAIModelDescriptor.h"

#include <QList>
#include <QString>

namespace vantro {

// One speech-recognition provider of the catalog: its names, the models the user may pick and
// the fields it needs, in the order the settings show them.
struct CustomAIASRProviderDescriptor {
    CustomAIASRProviderID id;
    QString zhName;
    QString enName;
    QList<CustomAIModelDescriptor> models;
    QList<CustomAIFieldDescriptor> fields;

    friend bool operator==(const CustomAIASRProviderDescriptor&, const CustomAIASRProviderDescriptor&)
        = default;
};

} // namespace vantro
