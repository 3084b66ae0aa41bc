/*
 * Copies the four prompt fields into a JSON object as they stand, without recomputing the hash or
 * byte count.
 */
#include "TextOptimization/TextOptimizationPrompt.h"

namespace vantro {

QJsonObject TextOptimizationPrompt::toJsonObject() const
{
    return QJsonObject {
        { QStringLiteral("version"), version },
        { QStringLiteral("sha256"), sha256 },
        { QStringLiteral("utf8Bytes"), utf8Bytes },
        { QStringLiteral("content"), content },
    };
}

} // namespace vantro
