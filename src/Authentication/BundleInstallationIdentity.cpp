/*
 * Builds a text that identifies the executable file now on disk, for comparison with one taken
 * earlier.
 */
#include "Authentication/BundleInstallationIdentity.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vantro {

QString BundleInstallationIdentity::current()
{
    const QString path = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    struct stat status { };
    // canonicalFilePath is empty when the file does not exist.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        throw Error(Error::Code::unavailable);
    // Nanoseconds are not zero-padded (5 prints as ".5"), so compare the text but do not read it
    // as a fraction.
    return QStringLiteral("%1:%2:%3:%4.%5")
        .arg(path)
        .arg(static_cast<qulonglong>(status.st_dev))
        .arg(static_cast<qulonglong>(status.st_ino))
        .arg(static_cast<qlonglong>(status.st_mtim.tv_sec))
        .arg(static_cast<qlonglong>(status.st_mtim.tv_nsec));
}

} // namespace vantro
