#pragma once

#include "Domain/DictationBackend.h"
#include "Domain/DictationStreamingServing.h"

#include <QString>
#include <memory>

namespace vantro {

// The streaming client chosen for one dictation, not yet started, with the token to start
// it with (trimmed and free of white space for the cloud; empty for custom providers).
struct DictationStreamingSession {
    std::shared_ptr<DictationStreamingServing> client;
    QString accessToken;
    DictationBackend backend = DictationBackend::vantroCloud;
};

} // namespace vantro
