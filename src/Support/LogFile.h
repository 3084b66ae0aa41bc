#pragma once

#include <QByteArray>
#include <QString>

namespace vantro {

// A small text file that lines are appended to, kept at or under a size cap: a line that would
// pass the cap starts the file afresh (the old lines go). The file is 0600 in a 0700 folder, a
// wider mode is repaired, and nothing on the way is followed if it is a symbolic link. No
// failure reaches the caller: a line that cannot be written is lost, and the next one tries
// again. Callable from any thread; all log files of the process append under one lock, so
// two writers of the same file never interleave a line or race each other past the cap.
class LogFile {
public:
    // `filePath` absolute.
    LogFile(QString filePath, qint64 maximumBytes);

    const QString& filePath() const { return m_filePath; }

    // `line` as it is, its line feed included.
    void append(const QByteArray& line) const;

private:
    QString m_filePath;
    qint64 m_maximumBytes;
};

} // namespace vantro
