#pragma once

#include "EmulatorFaultScript.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace vantro {

class LoopbackWebSocketSession;
struct LoopbackWebSocketMessage;
class SpeechRecognizer;

// One realtime dictation on the loopback cloud service: it answers "session.start" with
// "session.started" (after the script's handshake delay), decodes the audio frames with
// the recogniser, sends one partial transcript once a second of audio is in (none when it
// heard no words), and answers "session.finish" (after the script's final delay) with the
// final transcript in the form the start's mode asks for (smart mode returns the
// recogniser's text too, after "transcript.organizing"), then "session.ended"; audio it
// makes no words of (silence) gets "session.failed" with UPSTREAM_UNAVAILABLE instead. A script's transcript stands in for the
// recogniser's text. The script may replace server message N
// by a close or by broken JSON, or answer the finish with a failure.
//
// Every audio frame received after the start is appended to the recording file as it
// arrives (and to the script's recordPcm file, when it names one), so a test compares what
// reached the service with what it played. Both files are closed when the connection ends.
class EmulatedDictation : public QObject {
    Q_OBJECT
public:
    EmulatedDictation(LoopbackWebSocketSession* session, bool authorised, EmulatorFaultScript script,
        SpeechRecognizer& recognizer, const QString& recordingPath, QObject* parent = nullptr);

    void receive(const LoopbackWebSocketMessage& message);

    const QString& recordingPath() const { return m_recordingPath; }
    // What the service sent, in order: each message's type, or "close" / "malformed" where
    // the script replaced one.
    const QStringList& sent() const { return m_sentLog; }
    // The final transcript sent (empty until then).
    const QString& finalText() const { return m_finalText; }

Q_SIGNALS:
    void transcriptSent(const QString& text);
    // Something a status report shows changed (a message was sent or replaced).
    void changed();
    // The first audio of the started session arrived (once per dictation).
    void audioArrived();

private:
    void endRecordings();
    void start(const QString& mode);
    void finish();
    void answerFinish();
    // Sends server message number m_sent, unless the script replaces it; false once the
    // dictation has stopped talking.
    bool send(const QString& json);
    void sendPartialOnce();
    // The script's transcript when it has one, else what the recogniser makes of the audio.
    QString recognised() const;

    QPointer<LoopbackWebSocketSession> m_session;
    bool m_authorised;
    EmulatorFaultScript m_script;
    SpeechRecognizer& m_recognizer;
    QString m_recordingPath;
    QFile m_record;
    QFile m_scriptRecord;
    QString m_mode;
    int m_sent = 0;
    QStringList m_sentLog;
    bool m_silent = false;
    bool m_started = false;
    bool m_finishing = false;
    bool m_partialSent = false;
    QByteArray m_audio;
    QString m_finalText;
};

} // namespace vantro
