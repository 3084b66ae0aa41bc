/*
 * Finds the real location of a path that may lead through links, even when its last parts do not
 * exist yet. stateHome() chooses a base folder and passes it through resolve().
 */
#include "Support/ResolvedDirectory.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdlib>
#include <memory>

namespace vantro {

QString ResolvedDirectory::resolve(const QString& absolutePath)
{
    const QString cleaned = QDir::cleanPath(absolutePath);
    if (cleaned.isEmpty() || !QDir::isAbsolutePath(cleaned))
        return cleaned;

    // Walk up until a leading part exists; what lies beyond it does not exist yet and so
    // cannot be a link.
    QString existing = cleaned;
    QStringList missing;
    while (true) {
        // Given a null buffer, realpath allocates its result with malloc, hence the free deleter.
        const std::unique_ptr<char, decltype(&std::free)> real(
            ::realpath(QFile::encodeName(existing).constData(), nullptr), &std::free);
        if (real) {
            QString resolved = QFile::decodeName(real.get());
            // A resolved root already ends in a slash, so none is added.
            for (const QString& component : missing)
                resolved += (resolved.endsWith(u'/') ? QString() : QStringLiteral("/")) + component;
            return resolved;
        }
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (existing == QStringLiteral("/") || slash < 0)
            return cleaned;
        // With only /a present, /a/b/c leaves [c], then [b, c]: prepending keeps path order.
        missing.prepend(existing.mid(slash + 1));
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
}

QString ResolvedDirectory::stateHome()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return resolve(state);
}

} // namespace vantro
