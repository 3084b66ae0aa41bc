/*
 * Joins the three parts with dots into the string that also orders references.
 */
#include "CustomAI/CustomAISecretReference.h"

namespace vantro {

QString CustomAISecretReference::account() const
{
    return rawValue(category) + QLatin1Char('.') + providerID + QLatin1Char('.') + rawValue(fieldID);
}

} // namespace vantro
