#pragma once

#include "EmulatorFaultScript.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

namespace vantro {

class LoopbackWebSocketSession;
struct LoopbackWebSocketMessage;
class SpeechRecognizer;

// One realtime dictation on the loopback cloud service: it answers "session.start" with
// "session.started" (after the script's handshake delay), decodes the audio frames with
// the recogniser, sends one partial transcript once a second of audio is in, and answers
// "session.finish" with the final transcript in the form the start's mode asks for (smart
// mode returns the recogniser's text too, after "transcript.organizing"), then
// "session.ended". The script may replace server message N by a close or by broken JSON,
// or answer the finish with a failure.
class EmulatedDictation : public QObject {
    Q_OBJECT
public:
    EmulatedDictation(LoopbackWebSocketSession* session, bool authorised, EmulatorFaultScript script,
        SpeechRecognizer& recognizer, QObject* parent = nullptr);

    void receive(const LoopbackWebSocketMessage& message);

    // The final transcript sent (empty until then).
    const QString& finalText() const { return m_finalText; }

Q_SIGNALS:
    void transcriptSent(const QString& text);
    // The first audio of the started session arrived (once per dictation).
    void audioArrived();

private:
    void start(const QString& mode);
    void finish();
    // Sends server message number m_sent, unless the script replaces it; false once the
    // dictation has stopped talking.
    bool send(const QString& json);
    void sendPartialOnce();

    QPointer<LoopbackWebSocketSession> m_session;
    bool m_authorised;
    EmulatorFaultScript m_script;
    SpeechRecognizer& m_recognizer;
    QFile m_record;
    QString m_mode;
    int m_sent = 0;
    bool m_silent = false;
    bool m_started = false;
    bool m_partialSent = false;
    QByteArray m_audio;
    QString m_finalText;
};

} // namespace vantro
