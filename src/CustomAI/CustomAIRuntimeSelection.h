#pragma once

#include "CustomAI/CustomAIFieldID.h"
#include "Support/Redacted.h"

#include <QString>

#include <iosfwd>
#include <map>

namespace vantro {

// One provider fully resolved for a dictation or a test: its raw identifier, the model and
// every resolved field value, secret or plain. Each value is held redacted, so a selection
// never prints a key; a value is read only through reveal().
struct CustomAIRuntimeSelection {
    QString providerID;
    QString modelID;
    std::map<CustomAIFieldID, SecretString> values;

    // The value of a field, or an empty string when the selection has none.
    QString value(CustomAIFieldID field) const;
    bool hasValue(CustomAIFieldID field) const { return values.contains(field); }

    friend bool operator==(const CustomAIRuntimeSelection&, const CustomAIRuntimeSelection&) = default;
};

void PrintTo(const CustomAIRuntimeSelection& selection, std::ostream* stream);

} // namespace vantro
