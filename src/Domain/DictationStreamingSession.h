#pragma once

#include "Domain/DictationBackend.h"
#include "Domain/DictationStreamingServing.h"

#include <QDebug>
#include <QString>
#include <memory>
#include <ostream>

namespace vantro {

// The streaming client chosen for one dictation, not yet started, with the token to start
// it with (trimmed and free of white space for the cloud; empty for custom providers).
// Printed, it shows its back end and never the token.
struct DictationStreamingSession {
    std::shared_ptr<DictationStreamingServing> client;
    QString accessToken;
    DictationBackend backend = DictationBackend::vantroCloud;

    // "DictationStreamingSession(backend: vantroCloud, accessToken: (redacted))".
    QString toString() const;

    friend std::ostream& operator<<(std::ostream& stream, const DictationStreamingSession& session)
    {
        return stream << session.toString().toStdString();
    }
    friend QDebug operator<<(QDebug debug, const DictationStreamingSession& session)
    {
        QDebugStateSaver saver(debug);
        debug.noquote() << session.toString();
        return debug;
    }
    // GoogleTest prints values through this when an assertion fails.
    friend void PrintTo(const DictationStreamingSession& session, std::ostream* stream)
    {
        *stream << session;
    }
};

} // namespace vantro
