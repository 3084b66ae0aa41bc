/*
 * Runs a helper program for a test and gathers its standard output as trimmed lines. Output is
 * read both by the ready-read signal and by waitFor(), the shared loop under the two public waits,
 * and both append to the same list. printedFormats() then turns such lines into a map.
 */
#include "support/ChildProgram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace vantro::test {

ChildProgram::ChildProgram(
    const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    m_process.start();
    m_process.waitForStarted(5000);
}

ChildProgram::~ChildProgram()
{
    // A QProcess destroyed while its program runs complains and blocks, so the child is killed and
    // reaped first.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

// Waits without relying on the caller's event loop (a test may wait by sleeping), and turns
// it meanwhile for whatever else the test has running.
bool ChildProgram::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const QDeadlineTimer deadline(bound);
    for (;;) {
        // Reading comes before the condition and the condition before the deadline, so output
        // already there counts even when the bound is zero.
        readLines();
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        // waitForReadyRead() returns at once for an ended process; the sleep keeps this loop from
        // spinning.
        if (m_process.state() == QProcess::NotRunning)
            QThread::msleep(20);
        else
            m_process.waitForReadyRead(20);
    }
}

bool ChildProgram::waitForLine(const QString& line, std::chrono::milliseconds bound)
{
    return waitFor([&] { return lines.contains(line); }, bound);
}

bool ChildProgram::waitForExit(std::chrono::milliseconds bound)
{
    return waitFor([&] { return m_process.state() == QProcess::NotRunning; }, bound);
}

void ChildProgram::readLines()
{
    // A partial line stays buffered until its newline arrives.
    while (m_process.canReadLine())
        lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
}

QMap<QString, QByteArray> printedFormats(const QStringList& lines)
{
    QMap<QString, QByteArray> formats;
    for (const QString& line : lines) {
        const QStringList parts = line.split(u' ');
        // "FORMAT text/plain 6869" gives text/plain → "hi". An empty payload loses its trailing
        // space to trimming, leaving two parts, and maps to empty bytes.
        if (parts.size() >= 2 && parts[0] == u"FORMAT")
            formats.insert(parts[1], QByteArray::fromHex(parts.value(2).toLatin1()));
    }
    return formats;
}

} // namespace vantro::test
