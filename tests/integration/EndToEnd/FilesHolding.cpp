/*
 * Turns the text into three byte patterns, then searches the raw bytes of each file it can open
 * under the root, whatever the file's format.
 */
#include "FilesHolding.h"

#include <QByteArrayMatcher>
#include <QDirIterator>
#include <QFile>

namespace vantro::test {

QStringList filesHolding(const QString& root, const QString& needle)
{
    const QString lower = needle.toLower();
    QByteArray utf16le, utf16be;
    for (const QChar c : lower) {
        // Splitting each code unit by shifts keeps the result independent of the host's byte
        // order: 'a' (0x0061) gives 61 00 here and 00 61 below.
        utf16le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    }
    const QList<QByteArrayMatcher> forms { QByteArrayMatcher(lower.toUtf8()), QByteArrayMatcher(utf16le),
        QByteArrayMatcher(utf16be) };

    QStringList found;
    QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        // A file that cannot be opened is left out of the result, just like one without the text.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Lower-casing ASCII letters keeps the byte length, so one pass finds every case of
        // a Latin needle in each encoding.
        const QByteArray content = file.readAll().toLower();
        for (const QByteArrayMatcher& form : forms) {
            if (form.indexIn(content) >= 0) {
                found.append(path);
                // Stopping at the first matching form lists a path only once.
                break;
            }
        }
    }
    return found;
}

} // namespace vantro::test
