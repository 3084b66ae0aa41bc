#pragma once

#include "Support/VantroLanguage.h"

#include <QByteArray>
#include <QString>

namespace vantro {

class JsonDecoder;

// One model a provider offers; `id` is what requests name.
struct CustomAIModelDescriptor {
    QString id;
    QString zhName;
    QString enName;

    // The short label of the model's card: a fixed label for the models that have one,
    // otherwise the model's name in `language`.
    QString cardName(VantroLanguage language) const;

    // The object {"id", "zhName", "enName"}, all three required strings.
    static CustomAIModelDescriptor decode(const JsonDecoder& decoder);

    friend bool operator==(const CustomAIModelDescriptor&, const CustomAIModelDescriptor&) = default;
};

} // namespace vantro
