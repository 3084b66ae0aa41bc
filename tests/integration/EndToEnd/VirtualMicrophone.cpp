/*
 * Feeds PCM to the sink through a pacat child process and lists the recording streams with pactl.
 * startPlaying() hands over the audio and returns; waitUntilPlayed() then judges the playback by
 * how that process ends, and both leave the reason for a failure in m_error. They share the one
 * m_player, so a playback has to end before the next starts.
 */
#include "VirtualMicrophone.h"

#include <QRegularExpression>

namespace vantro::test {

VirtualMicrophone::~VirtualMicrophone()
{
    // Ends a playback that is still under way; the wait gives the killed process up to two seconds
    // to go before m_player is destroyed.
    if (m_player.state() != QProcess::NotRunning) {
        m_player.kill();
        m_player.waitForFinished(2000);
    }
}

QSet<int> VirtualMicrophone::recordingStreams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), { QStringLiteral("list"), QStringLiteral("short"),
                                             QStringLiteral("source-outputs") });
    QSet<int> streams;
    // A timeout gives the empty set, which a caller sees just as it sees no recording at all.
    if (!pactl.waitForFinished(5000))
        return streams;
    const QString output = QString::fromUtf8(pactl.readAllStandardOutput());
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int index = line.section(u'\t', 0, 0).toInt(&ok);
        if (ok)
            streams.insert(index);
    }
    return streams;
}

bool VirtualMicrophone::startPlaying(const QByteArray& pcm)
{
    // The sink takes the audio at real time whatever the buffer; a roomy one keeps a busy
    // machine from starving the stream, which would put gaps into what the microphone hears.
    m_player.start(QStringLiteral("pacat"),
        { QStringLiteral("--playback"), QStringLiteral("--device=vsink"), QStringLiteral("--raw"),
            QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
            QStringLiteral("--latency-msec=200") });
    if (!m_player.waitForStarted(5000)) {
        m_error = QStringLiteral("pacat did not start: ") + m_player.errorString();
        return false;
    }
    m_player.write(pcm);
    // pacat plays its standard input until that ends. The channel closes once the written bytes
    // have gone out, and this lets the process finish.
    m_player.closeWriteChannel();
    return true;
}

bool VirtualMicrophone::waitUntilPlayed(std::chrono::milliseconds bound)
{
    if (!m_player.waitForFinished(int(bound.count()))) {
        m_error = QStringLiteral("the playback did not end in time");
        return false;
    }
    if (m_player.exitStatus() != QProcess::NormalExit || m_player.exitCode() != 0) {
        m_error = QStringLiteral("pacat failed: ") + QString::fromLocal8Bit(m_player.readAllStandardError());
        return false;
    }
    return true;
}

std::chrono::milliseconds VirtualMicrophone::duration(const QByteArray& pcm)
{
    // Two bytes a sample, 16000 samples a second: 48000 bytes give 48000 * 1000 / 32000 = 1500 ms,
    // with any fraction dropped.
    return std::chrono::milliseconds(pcm.size() * 1000 / (16000 * 2));
}

} // namespace vantro::test
