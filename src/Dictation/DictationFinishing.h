#pragma once

#include "Dictation/AppDependencies.h"
#include "Dictation/DictationSession.h"
#include "Dictation/DictationStepOutcome.h"
#include "Domain/DictationEvent.h"
#include "Domain/DictationMode.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>

namespace vantro {

// The way of a dictation's text once the user stopped the recording: the end of the audio,
// the final result, its preparation (the dictionary), the paste into the target.
//
// Each step works on the session it is given and goes on after an await only while that
// session exists; a session that went makes the step stale. It sends no event: the engine
// decides what an outcome means.
class DictationFinishing {
public:
    // How long the engine waits for the final result once the end of the audio was
    // announced; then the dictation fails as if the connection had dropped. Finishing the
    // recognition of the last audio takes a second or two, and refining even the longest
    // dictation (300 s of speech) by a language model well under a minute; the service
    // bounds its own refinement and falls back to the verbatim text, so an answer that has
    // not come within a minute will not come. Short enough that the user is not left
    // looking at a HUD that waits for ever.
    static constexpr std::chrono::seconds finalResultTimeout { 60 };

    explicit DictationFinishing(const AppDependencies& dependencies);

    // Stops the recording, lets the pump hand every recorded frame to the client, then asks
    // for the final result and waits for it within finalResultTimeout. The session needs its
    // capture and its client.
    QCoro::Task<DictationStepOutcome<DictationStreamingResult>> finalize(
        QPointer<DictationSession> session) const;
    // A final result is used only when its text is not blank and it names the verbatim
    // fallback exactly when it gives a reason for it.
    static bool isAcceptable(const DictationStreamingResult& result);

    // Runs the final text through the preparer. Done with the event that carries the
    // prepared text, or the text unchanged when preparing failed or left nothing.
    QCoro::Task<DictationStepOutcome<DictationEvent>> prepare(
        QPointer<DictationSession> session, QString text, DictationMode mode) const;

    // Pastes `text` into the session's target. The paste may wait a few seconds for the
    // target to take the text; done with whether it did, the paste's steps marked in the
    // session's latency.
    QCoro::Task<DictationStepOutcome<bool>> paste(QPointer<DictationSession> session, QString text) const;

private:
    const AppDependencies& m_dependencies;
};

} // namespace vantro
