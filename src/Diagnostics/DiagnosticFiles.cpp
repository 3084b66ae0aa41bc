/*
 * Binds the secure file layer to the diagnostics' settings, so the stores pass just a directory, a
 * file name and a size limit. Opening the directory and writing a file share one set of directory
 * options, which keeps the two from treating the directory differently.
 */
#include "Diagnostics/DiagnosticFiles.h"

#include "Support/ResolvedDirectory.h"
#include "Support/SecureFile.h"

#include <QDir>

namespace vantro {
namespace {

SecureFile::DirectoryOptions directoryOptions()
{
    return { .creation = SecureFile::Creation::all, .restrictMode = true };
}

QString pathOf(const QString& directory, const QString& name)
{
    // The name goes through safeName before it is joined, and read, write and remove all build
    // their path here.
    return directory + u'/' + SecureFile::safeName(name);
}

} // namespace

QString DiagnosticFiles::defaultDirectory()
{
    return ResolvedDirectory::stateHome() + QStringLiteral("/Vantro/Diagnostics");
}

void DiagnosticFiles::ensureDirectory(const QString& directory)
{
    SecureFile::openDirectory(directory, directoryOptions());
}

std::optional<QByteArray> DiagnosticFiles::read(
    const QString& directory, const QString& name, qint64 maximumBytes)
{
    return SecureFile::read(pathOf(directory, name), maximumBytes);
}

void DiagnosticFiles::write(const QString& directory, const QString& name, const QByteArray& data)
{
    SecureFile::write(
        data, pathOf(directory, name), { .mode = 0600, .directory = directoryOptions(), .hooks = {} });
}

void DiagnosticFiles::remove(const QString& directory, const QString& name)
{
    SecureFile::remove(pathOf(directory, name));
}

} // namespace vantro
