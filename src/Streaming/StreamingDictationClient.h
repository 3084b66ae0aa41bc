#pragma once

#include "Domain/AudioFramePolicy.h"
#include "Domain/DictationStreamingServing.h"
#include "Streaming/RealtimeDictationError.h"
#include "Streaming/RealtimeDictationTransport.h"
#include "Streaming/StreamingDictationClientState.h"
#include "Support/Suspension.h"
#include "Support/Task.h"
#include "TextOptimization/BuiltInTextOptimizationPrompt.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

namespace vantro {

// The cloud streaming session of one dictation over the realtime protocol: opens the
// connection, sends the start message, waits for the server's acknowledgement, forwards
// audio frames, reports partial transcripts and the start of organising through the
// engine's callbacks, and ends with one result or one RealtimeDictationError. It alone
// enforces the order in which server messages may arrive. One client serves one
// dictation; it is never reused.
//
// Every way the dictation ends closes the connection (code 1000), and the callbacks are
// never called again. Once the dictation has ended with a failure (the server's, a
// violation, a lost connection, a cancel), send() and finishResult() throw that failure;
// invalidState is kept for calls that are wrong in themselves.
//
// Main thread only; operations interleave at the transport's suspension points. Always
// owned by a std::shared_ptr (create()): the receive loop keeps the client alive until it
// ends, and every operation keeps it alive while it waits.
class StreamingDictationClient final : public DictationStreamingServing,
                                       public std::enable_shared_from_this<StreamingDictationClient> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // Largest audio frame, in bytes (200 ms).
    static constexpr qsizetype maximumAudioFrameBytes = AudioFramePolicy::maximumFrameBytes;
    // Audio bytes one dictation may send (300 s).
    static constexpr qint64 audioBudgetBytes = 9'600'000;

    // `promptLoader` supplies the refinement prompt of a smart dictation (by default the
    // built-in prompt among the application's resources, read and verified at every call).
    static std::shared_ptr<StreamingDictationClient> create(
        std::shared_ptr<RealtimeDictationTransport> transport,
        TextOptimizationPromptLoader promptLoader = BuiltInTextOptimizationPrompt::resourceLoader());

    StreamingDictationClient(Passkey, std::shared_ptr<RealtimeDictationTransport> transport,
        TextOptimizationPromptLoader promptLoader);
    ~StreamingDictationClient() override;

    StreamingDictationClient(const StreamingDictationClient&) = delete;
    StreamingDictationClient& operator=(const StreamingDictationClient&) = delete;

    // Returns once the server acknowledged the dictation. invalidState unless the client is
    // fresh and the token is not empty; a failed start leaves the client ended.
    QCoro::Task<> start(QString accessToken, RealtimeSessionMode mode, DictationPartialHandler onPartial,
        DictationOrganizingHandler onOrganizing) override;
    // invalidAudioFrame for an empty, odd or oversized frame; audioLimitExceeded when the
    // frame would take the dictation past its budget (nothing is sent). A failed send
    // leaves the client as it was.
    QCoro::Task<> send(QByteArray audio) override;
    // Announces the end of the audio and waits for the final result.
    QCoro::Task<DictationStreamingResult> finishResult() override;
    QCoro::Task<> cancel() override;

    StreamingDictationClientState state() const { return m_state; }
    // Audio bytes whose send has completed.
    qint64 totalAudioBytes() const { return m_totalAudioBytes; }

private:
    using Outcome = std::variant<DictationStreamingResult, RealtimeDictationError>;

    QCoro::Task<> receiveLoop(std::stop_token token);
    // The next message and what it decides, or nothing when the dictation ended meanwhile.
    QCoro::Task<std::optional<Outcome>> receiveOne();
    // start()'s work: connects, sends the start message and awaits the server's answer.
    QCoro::Task<> openSession(QString accessToken, RealtimeSessionMode mode);
    // Judges one server message against the state; returns the failure that ends the
    // dictation, if any. Awaits the engine's callbacks.
    QCoro::Task<std::optional<Outcome>> accept(RealtimeServerControl message);
    QCoro::Task<> complete(Outcome outcome);
    static RealtimeDictationError map(const std::exception_ptr& error);

    bool isLive() const;
    // The failure the dictation ended with, if it has ended with one.
    std::optional<RealtimeDictationError> storedFailure() const;
    [[noreturn]] void refuseForState() const;
    void throwUnlessStarting() const;
    void dropHandlers();

    std::shared_ptr<RealtimeDictationTransport> m_transport;
    TextOptimizationPromptLoader m_promptLoader;
    qint64 m_totalAudioBytes = 0;
    std::optional<DictationStreamingResult> m_finalResult;
    std::optional<RealtimeDictationError> m_pendingFailure;
    std::optional<Outcome> m_terminalOutcome;
    std::shared_ptr<detail::Suspension> m_terminalContinuation;
    Task<> m_receiverTask;
    DictationPartialHandler m_partialHandler;
    DictationOrganizingHandler m_organizingHandler;
    std::optional<RealtimeSessionMode> m_requestedMode;
    bool m_organizingReceived = false;
    // The start message has gone out: from then on the server knows the dictation.
    bool m_startSent = false;
    StreamingDictationClientState m_state = StreamingDictationClientState::idle;
};

} // namespace vantro
