/*
 * Looks up field values in a selection and prints one with its identifiers and field names in
 * plain text but a fixed word for each value.
 */
#include "CustomAI/CustomAIRuntimeSelection.h"

#include <ostream>

namespace vantro {

QString CustomAIRuntimeSelection::value(CustomAIFieldID field) const
{
    // find() is used because operator[] would insert missing fields and cannot be called on a
    // const map.
    const auto found = values.find(field);
    return found == values.end() ? QString() : found->second.reveal();
}

void PrintTo(const CustomAIRuntimeSelection& selection, std::ostream* stream)
{
    *stream << "CustomAIRuntimeSelection(" << selection.providerID.toStdString() << ", "
            << selection.modelID.toStdString() << ", fields:";
    for (const auto& entry : selection.values)
        *stream << ' ' << rawValue(entry.first).toStdString() << "=(redacted)";
    *stream << ')';
}

} // namespace vantro
