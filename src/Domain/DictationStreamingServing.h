#pragma once

#include "Domain/DictationStreamingResult.h"
#include "Domain/RealtimeSessionMode.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace vantro {

// Callbacks of a streaming session. They may run on the client's own executor; the
// engine's callbacks hop to the main thread and ignore calls for a dictation that ended.
using DictationPartialHandler = std::function<QCoro::Task<>(QString partialText)>;
using DictationOrganizingHandler = std::function<QCoro::Task<>()>;

// One recognition session; a new instance serves each dictation. The engine calls every
// operation on the main thread.
class DictationStreamingServing {
public:
    virtual ~DictationStreamingServing() = default;

    // Returns once the session accepts audio. `accessToken` is passed exactly as the
    // session carries it (empty for custom providers).
    virtual QCoro::Task<> start(QString accessToken, RealtimeSessionMode mode, DictationPartialHandler onPartial,
        DictationOrganizingHandler onOrganizing)
        = 0;

    // Sends one audio frame, in order. The engine zeroes its buffer once this returns, so an
    // implementation that must keep the bytes keeps its own copy.
    virtual QCoro::Task<> send(QByteArray audio) = 0;

    // Announces the end of the audio and waits for the final result; called once, after
    // the last frame was sent.
    virtual QCoro::Task<DictationStreamingResult> finishResult() = 0;

    // Abandons the session; safe in any state, also before start() returned, after a
    // failure or after finishResult(). Never throws.
    virtual QCoro::Task<> cancel() = 0;
};

} // namespace vantro
