#pragma once

#include "CustomAI/CustomAIFieldID.h"

#include <QString>

#include <optional>

namespace vantro {

// One credential or setting field a provider needs, as the settings show it.
struct CustomAIFieldDescriptor {
    CustomAIFieldID id;
    QString zhLabel;
    QString enLabel;
    // The value lives in the secret store under a secret reference, never in the document.
    bool isSecret = false;
    // A dictation cannot be resolved without a valid value.
    bool isRequired = false;
    // What a plain field takes when its profile holds no value.
    std::optional<QString> defaultValue;

    friend bool operator==(const CustomAIFieldDescriptor&, const CustomAIFieldDescriptor&) = default;
};

} // namespace vantro
