/*
 * Builds the log text for a secret-holding type from its name alone.
 */
#include "Support/Redacted.h"

namespace vantro {

QString redactedDescription(LogLiteral typeName)
{
    return QString::fromLatin1(typeName.view().data(), static_cast<qsizetype>(typeName.view().size()))
        + QStringLiteral("(redacted)");
}

} // namespace vantro
