#pragma once

#include "Domain/DictationClock.h"
#include "Domain/DictationTargetHandling.h"
#include "Dictation/FinalTextPreparing.h"
#include "Domain/DictationAccessTokenProviding.h"
#include "Domain/DictationAudioCapturing.h"
#include "Domain/DictationStreamingSession.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace vantro {

// Everything the dictation engine works through, handed over once at construction.
struct AppDependencies {
    // Builds a fresh audio capture; called once per dictation when its session starts.
    using CaptureFactory = std::function<std::shared_ptr<DictationAudioCapturing>()>;
    // Builds a fresh streaming session (a client not yet started and the token to start it
    // with); called once per dictation on the main thread. Its errors are reported at the
    // "session_restore" stage.
    using StreamingSessionFactory = std::function<QCoro::Task<DictationStreamingSession>()>;
    // Builds a fresh streaming client.
    using StreamingFactory = std::function<std::shared_ptr<DictationStreamingServing>()>;

    CaptureFactory captureFactory;
    StreamingSessionFactory streamingSessionFactory;
    std::shared_ptr<DictationTargetHandling> targetHandler;
    std::shared_ptr<FinalTextPreparing> finalPreparer;
    std::shared_ptr<DictationClock> clock;
    // Longest recording before the engine stops it by itself, counted from the start of
    // the capture.
    std::chrono::nanoseconds maximumDuration;

    // A bundle whose session factory asks `accessTokenProvider` for a token, refuses one
    // that is empty or holds white space after trimming its ends (AppDependencyError), and
    // otherwise starts a cloud session with a fresh client from `streamingFactory`.
    static AppDependencies withAccessTokenProvider(std::shared_ptr<DictationAccessTokenProviding> accessTokenProvider,
        CaptureFactory captureFactory, StreamingFactory streamingFactory,
        std::shared_ptr<DictationTargetHandling> targetHandler, std::shared_ptr<FinalTextPreparing> finalPreparer,
        std::shared_ptr<DictationClock> clock, std::chrono::nanoseconds maximumDuration);

    // The session factory of withAccessTokenProvider(), one call.
    static QCoro::Task<DictationStreamingSession> makeCloudSession(
        std::shared_ptr<DictationAccessTokenProviding> accessTokenProvider, StreamingFactory streamingFactory);
};

} // namespace vantro
