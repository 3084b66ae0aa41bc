/*
 * Formats a session for printing from its back end alone; the token field is never read, so not
 * even its length shows.
 */
#include "Domain/DictationStreamingSession.h"

#include "Support/Redacted.h"

namespace vantro {

QString DictationStreamingSession::toString() const
{
    const QString name
        = backend == DictationBackend::custom ? QStringLiteral("custom") : QStringLiteral("vantroCloud");
    return QStringLiteral("DictationStreamingSession(backend: ") + name + QStringLiteral(", accessToken: ")
        + Redacted<QString>::toString() + u')';
}

} // namespace vantro
