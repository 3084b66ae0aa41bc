#pragma once

#include "CustomAI/CustomAIConfiguration.h"

#include <QByteArray>
#include <QJsonObject>

namespace vantro {

// The JSON form of the configuration document.
//
// Written: "schemaVersion", "isEnabled", "asrProfiles", "optimizationProfiles" and the
// selected-provider members when a provider is selected, keys sorted, "/" escaped. A profile
// is {"providerID", "modelID", "nonsecretValues"}, the values as a flat array of alternating
// field identifiers and values.
//
// Read tolerantly of members it does not know. A document with both profile maps is read in
// the version 2 form; one without either is read in the version 1 form, whose "asr" and
// "optimization" profiles become the only profiles and the selected providers. The schema
// version stays as read whichever form was read.
class CustomAIConfigurationCoding {
public:
    CustomAIConfigurationCoding() = delete;

    // Throws JsonEncodingError when a text cannot be written.
    static QByteArray encode(const CustomAIConfiguration& configuration);
    static QJsonObject encodeObject(const CustomAIConfiguration& configuration);

    // Throws JsonDecodingError for anything that is not a document: a missing or mistyped
    // member, an unknown provider or field identifier, an odd-length value array, more than
    // `maximumBytes` bytes.
    static CustomAIConfiguration decode(const QByteArray& data, qsizetype maximumBytes);
};

} // namespace vantro
