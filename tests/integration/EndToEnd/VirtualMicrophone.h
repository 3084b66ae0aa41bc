#pragma once

#include <QByteArray>
#include <QProcess>
#include <QSet>
#include <QString>

#include <chrono>

namespace vantro::test {

// The desktop session's virtual microphone (the monitor of its null sink "vsink"): audio
// played into the sink is what every recording application hears, at real time.
class VirtualMicrophone {
public:
    ~VirtualMicrophone();

    // The sound server's recording streams now (their indexes), so a test can see a new one
    // appear when an application starts to record.
    static QSet<int> recordingStreams();

    // Starts playing 16 kHz mono signed 16-bit PCM into the sink; it plays at real time
    // while the test goes on. False (with the reason in error()) when it cannot start.
    bool startPlaying(const QByteArray& pcm);
    // Waits until everything was played; false when that took longer than `bound`.
    bool waitUntilPlayed(std::chrono::milliseconds bound);
    const QString& error() const { return m_error; }

    // How long `pcm` plays.
    static std::chrono::milliseconds duration(const QByteArray& pcm);

private:
    QProcess m_player;
    QString m_error;
};

} // namespace vantro::test
