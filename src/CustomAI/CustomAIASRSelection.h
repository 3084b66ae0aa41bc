#pragma once

#include "CustomAI/CustomAIASRProviderID.h"
#include "CustomAI/CustomAIFieldID.h"

#include <QString>

#include <map>

namespace vantro {

// One speech-recognition profile of the configuration document: the provider, the chosen
// model and the values of the provider's plain fields. Secret values never appear here.
struct CustomAIASRSelection {
    CustomAIASRProviderID providerID;
    QString modelID;
    std::map<CustomAIFieldID, QString> nonsecretValues;

    friend bool operator==(const CustomAIASRSelection&, const CustomAIASRSelection&) = default;
};

} // namespace vantro
