#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <optional>

namespace vantro {

// What the loopback cloud service does wrong, and what it keeps, as a test writes it in a
// small JSON file that the service reads afresh for every request and every realtime
// connection (so a test changes the faults between two dictations without a restart):
//
//   { "handshakeDelayMs": 2000,          // wait this long before "session.started"
//     "finalDelayMs": 3000,              // wait this long before answering the finish
//     "closeAtMessage": 2,               // close (code 1011) instead of sending message N
//     "malformedAtMessage": 1,           // send broken JSON instead of message N
//     "failureCode": "FINAL_TIMEOUT",    // answer the finish with "session.failed"
//     "httpStatus": { "/v1/auth/me": 503 },  // answer a path with a documented error
//     "recordPcm": "/tmp/x/received.pcm",    // also write each dictation's audio here
//     "transcript": "zephyr quokka" }        // answer with this text, not the recogniser's
//
// Server messages of one dictation are numbered from 0 ("session.started"). Every key is
// optional; a missing file means no faults at all.
struct EmulatorFaultScript {
    std::chrono::milliseconds handshakeDelay { 0 };
    std::chrono::milliseconds finalDelay { 0 };
    std::optional<int> closeAtMessage;
    std::optional<int> malformedAtMessage;
    std::optional<QString> failureCode;
    QHash<QString, int> httpStatus;
    QString recordPcm;
    // What every dictation's partial and final transcript say instead of what the
    // recogniser heard (a test that is not about recognition knows the words beforehand).
    std::optional<QString> transcript;

    // Throws std::runtime_error naming the key when the JSON is not an object of the shape
    // above (a misspelt key is an error too, so a typo never silently disables a fault).
    static EmulatorFaultScript parse(const QByteArray& json);
    // The script in `path`; the empty script when `path` is empty or the file is absent.
    static EmulatorFaultScript read(const QString& path);
};

} // namespace vantro
