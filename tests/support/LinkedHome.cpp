/*
 * Builds a small directory tree with one symbolic link in it and points HOME and XDG_STATE_HOME at
 * it. The constructor saves both variables before anything can fail, so the destructor can restore
 * them in every case. The variables are changed even when making the folders or the link fails, so
 * isValid() needs checking first.
 */
#include "support/LinkedHome.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace vantro::test {
namespace {

bool makeLink(const QString& target, const QString& link)
{
    // symlink() does not check that the target exists, so callers make the target folder first; it
    // fails if the link name is taken.
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

} // namespace

LinkedHome::LinkedHome(Link link)
{
    save("HOME");
    save("XDG_STATE_HOME");
    // The temporary folder may itself lie behind a link; resolving it here keeps m_realStateHome
    // free of links. The result is empty when the folder doesn't exist, and then m_valid stays
    // false.
    m_root = QDir(m_temporary.path()).canonicalPath();
    if (m_root.isEmpty())
        return;
    const QDir root(m_root);
    switch (link) {
    case Link::home:
        // /home/user reached as /home-link/user: only the home folder's own path holds a link.
        m_valid = root.mkpath(QStringLiteral("real/user/.local"))
            && makeLink(m_root + QStringLiteral("/real"), m_root + QStringLiteral("/linked"));
        // With root /tmp/t, HOME is /tmp/t/linked/user, and the state folder
        // /tmp/t/linked/user/.local/state really is /tmp/t/real/user/.local/state.
        qputenv("HOME", QFile::encodeName(m_root + QStringLiteral("/linked/user")));
        // Unset, so that the default below HOME, .local/state, applies.
        qunsetenv("XDG_STATE_HOME");
        m_stateHome = m_root + QStringLiteral("/linked/user/.local/state");
        m_realStateHome = m_root + QStringLiteral("/real/user/.local/state");
        break;
    case Link::dotLocal:
        m_valid = root.mkpath(QStringLiteral("user")) && root.mkpath(QStringLiteral("disk/local"))
            && makeLink(m_root + QStringLiteral("/disk/local"), m_root + QStringLiteral("/user/.local"));
        qputenv("HOME", QFile::encodeName(m_root + QStringLiteral("/user")));
        qunsetenv("XDG_STATE_HOME");
        m_stateHome = m_root + QStringLiteral("/user/.local/state");
        m_realStateHome = m_root + QStringLiteral("/disk/local/state");
        break;
    case Link::stateHome:
        // The link's target is the state folder itself here, so it exists from the start.
        m_valid = root.mkpath(QStringLiteral("user")) && root.mkpath(QStringLiteral("disk/state"))
            && makeLink(m_root + QStringLiteral("/disk/state"), m_root + QStringLiteral("/state"));
        qputenv("HOME", QFile::encodeName(m_root + QStringLiteral("/user")));
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_root + QStringLiteral("/state")));
        m_stateHome = m_root + QStringLiteral("/state");
        m_realStateHome = m_root + QStringLiteral("/disk/state");
        break;
    }
}

LinkedHome::~LinkedHome()
{
    for (const SavedVariable& variable : m_saved) {
        // A variable that was set but empty is put back as empty; only one that was not set is
        // removed.
        if (variable.value)
            qputenv(variable.name, *variable.value);
        else
            qunsetenv(variable.name);
    }
}

const char* LinkedHome::name(Link link)
{
    switch (link) {
    case Link::home:
        return "HOME is a link";
    case Link::dotLocal:
        return "~/.local is a link";
    case Link::stateHome:
        return "XDG_STATE_HOME is a link";
    }
    return "link";
}

void LinkedHome::save(const char* name)
{
    // Only the pointer to the name is kept, so it must outlive this object, as a literal does. The
    // separate check is needed because qgetenv() gives an empty value for unset variables too.
    m_saved.push_back(
        { name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt });
}

} // namespace vantro::test
