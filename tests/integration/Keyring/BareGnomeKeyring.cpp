/*
 * Runs a gnome-keyring-daemon with an empty data directory for a test, and watches and answers its
 * prompts. The constructor brings the daemon up and returns only once it owns the Secret Service
 * bus name or a reason for failure is stored; the destructor undoes this and waits for the name to
 * be free. Queries about collections go over a private D-Bus connection, while prompts are found
 * and typed into from outside with xdotool. Answers run in a separate shell process, so a test can
 * start one first and then block on the write that raises the prompt.
 */
#include "BareGnomeKeyring.h"
#include "KeyringWait.h"
#include "support/BusActivationDisplay.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>

#include <signal.h>
#include <unistd.h>

namespace vantro::test {

namespace {

using namespace std::chrono_literals;

const QString serviceName = QStringLiteral("org.freedesktop.secrets");

QString connectionName()
{
    // QtDBus keeps connections by name across the process, and connecting under a name in use
    // returns the existing one. Counting up gives each instance its own: the first gets
    // "bare-keyring-fixture-1".
    static std::atomic<int> count = 0;
    return QStringLiteral("bare-keyring-fixture-%1").arg(++count);
}

} // namespace

QString BareGnomeKeyring::password()
{
    return QStringLiteral("new-keyring-password");
}

BareGnomeKeyring::BareGnomeKeyring()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName()))
{
    if (!m_bus.isConnected()) {
        m_failure = QStringLiteral("no session bus");
        return;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !tellTheBusTheDisplay(m_bus)) {
        m_failure = QStringLiteral("no X display for the keyring's prompter");
        return;
    }
    // Must come before the daemon starts: the wait below looks only for the name, so another owner
    // would pass for this daemon.
    if (m_bus.interface()->isServiceRegistered(serviceName)) {
        m_failure = QStringLiteral("another Secret Service owns the bus name");
        return;
    }
    if (!m_data.isValid()) {
        m_failure = QStringLiteral("no scratch directory");
        return;
    }
    // No --unlock and no password on its input: nothing makes a login keyring. Its keyring
    // files go to a directory of this instance's, so each instance starts with none.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_data.path());
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.setStandardInputFile(QProcess::nullDevice());
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
        { QStringLiteral("--foreground"), QStringLiteral("--components=secrets") });
    if (!m_daemon.waitForStarted(20000)) {
        m_failure = QStringLiteral("gnome-keyring-daemon did not start");
        return;
    }
    // A started process does not own the name yet. The process state is checked too, so a name
    // seen after the daemon has exited does not count.
    if (!waitFor(
            [&] {
                return m_daemon.state() != QProcess::NotRunning
                    && m_bus.interface()->isServiceRegistered(serviceName);
            },
            60s))
        m_failure = QStringLiteral("gnome-keyring-daemon did not come to serve the Secret Service");
}

BareGnomeKeyring::~BareGnomeKeyring()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(10000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(10000);
        }
    }
    // The next instance refuses to start while the name is taken, so this one waits for its
    // release.
    if (m_bus.isConnected())
        waitFor([&] { return !m_bus.interface()->isServiceRegistered(serviceName); }, 10s);
    // The name is read before m_bus is replaced. The replacement drops this object's reference,
    // without which disconnectFromBus would leave the connection open.
    const QString name = m_bus.name();
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

QString BareGnomeKeyring::defaultCollection() const
{
    QDBusMessage read
        = QDBusMessage::createMethodCall(serviceName, QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    // Otherwise the bus could start a Secret Service just to answer this query.
    read.setAutoStartService(false);
    read << QStringLiteral("default");
    const QDBusMessage reply = m_bus.call(read, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QString path = reply.arguments().at(0).value<QDBusObjectPath>().path();
    // The Secret Service answers "/" for an alias with no collection. A failed call also gives an
    // empty string, so callers cannot tell the two apart.
    return path == QStringLiteral("/") ? QString() : path;
}

int BareGnomeKeyring::keyringCount() const
{
    QDBusMessage read = QDBusMessage::createMethodCall(serviceName, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    read.setAutoStartService(false);
    read << QStringLiteral("org.freedesktop.Secret.Service") << QStringLiteral("Collections");
    const QDBusMessage reply = m_bus.call(read, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    // Properties.Get wraps its value in a variant, and the array inside still has to be
    // demarshalled, hence the cast.
    const auto collections
        = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0).value<QDBusVariant>().variant());
    // With the session collection and one other listed, the result is 1; -1 is kept for a failed
    // call.
    return static_cast<int>(std::count_if(collections.begin(), collections.end(), [](const QDBusObjectPath& path) {
        return path.path() != QStringLiteral("/org/freedesktop/secrets/collection/session");
    }));
}

bool BareGnomeKeyring::showsPrompt()
{
    return promptsOnScreen() > 0;
}

int BareGnomeKeyring::promptsOnScreen()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
            QStringLiteral("gcr-prompter") });
    // xdotool fails when no window matches.
    if (!search.waitForFinished(10000) || search.exitStatus() != QProcess::NormalExit || search.exitCode() != 0)
        return 0;
    // One window id per line: "41\n42\n" is trimmed and split into 2. Without the trim the last
    // newline would add a third, empty entry.
    return static_cast<int>(search.readAllStandardOutput().trimmed().split('\n').size());
}

bool BareGnomeKeyring::Answer::answered() const
{
    if (!m_process)
        return false;
    // Blocks for up to 20 seconds; an answer still running after that counts as not given. Exit
    // code 0 means the script saw no prompt left after its keys.
    m_process->waitForFinished(20000);
    return m_process->state() == QProcess::NotRunning && m_process->exitStatus() == QProcess::NormalExit
        && m_process->exitCode() == 0;
}

// The script gets the reply as $1, the password as $2 and the delay in milliseconds as $3. The
// delay runs from when the prompt showed, so typing time is taken off: with 3000 asked and 1200
// gone, it sleeps 1.8 seconds. It then sets the delay to 0, so later attempts confirm at once.
// After five attempts with a prompt still up it exits with 1.
BareGnomeKeyring::Answer BareGnomeKeyring::answer(Reply reply, std::chrono::milliseconds confirmAfter)
{
    // The prompter takes the keyboard once its window shows. Keys that came too early (while
    // it was still taking it) leave the prompt up: it is cleared and answered again.
    static const QString script = QStringLiteral(R"script(
late=$3
for attempt in 1 2 3 4 5; do
  xdotool search --sync --onlyvisible --class gcr-prompter >/dev/null || exit 1
  shown=$(date +%s%N)
  sleep 0.5
  if [ "$1" = make ]; then
    xdotool key ctrl+a BackSpace type --delay 20 "$2"
    xdotool key Tab ctrl+a BackSpace type --delay 20 "$2"
    if [ "$late" -gt 0 ]; then
      left=$(( (shown / 1000000 + late - $(date +%s%N) / 1000000) ))
      [ "$left" -gt 0 ] && sleep "$(awk "BEGIN { print $left / 1000 }")"
      late=0
      # Gone meanwhile: nothing to confirm; the next prompt is answered.
      xdotool search --onlyvisible --class gcr-prompter >/dev/null || continue
    fi
    xdotool key Return
  else
    xdotool key Escape
  fi
  sleep 1.5
  xdotool search --onlyvisible --class gcr-prompter >/dev/null || exit 0
done
exit 1
)script");
    // The caller must keep the returned Answer, or a copy, until the prompt is dealt with: when
    // the last copy goes, the deleter kills the script.
    Answer answer;
    // Ends with its process group: an answer left running would answer the next prompt.
    answer.m_process = std::shared_ptr<QProcess>(new QProcess(), [](QProcess* process) {
        // The negative process id addresses the whole group, which the shell leads because of the
        // setpgid in the child below.
        if (process->state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(process->processId()), SIGKILL);
            process->waitForFinished(5000);
        }
        delete process;
    });
    answer.m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A process group of its own, so that ending the answer ends the xdotool it waits in.
    answer.m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    answer.m_process->start(QStringLiteral("sh"),
        { QStringLiteral("-c"), script, QStringLiteral("answer"),
            reply == Reply::make ? QStringLiteral("make") : QStringLiteral("cancel"), password(),
            QString::number(confirmAfter.count()) });
    return answer;
}

} // namespace vantro::test
