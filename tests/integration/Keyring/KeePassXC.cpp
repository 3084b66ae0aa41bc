#include "KeePassXC.h"
#include "KeyringWait.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <functional>

#include <signal.h>
#include <unistd.h>

namespace vantro::test {

namespace {

using namespace std::chrono_literals;

const QString serviceName = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");

// The root group's UUID, and the same as the database's custom data names it to expose it:
// KeePassXC serves only a group named there.
const char* databaseXml = R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>
<KeePassFile>
 <Meta>
  <Generator>vantro-tests</Generator>
  <DatabaseName>Vantro tests</DatabaseName>
  <RecycleBinEnabled>True</RecycleBinEnabled>
  <CustomData>
   <Item><Key>FDO_SECRETS_EXPOSED_GROUP</Key><Value>{00112233-4455-6677-8899-aabbccddeeff}</Value></Item>
  </CustomData>
 </Meta>
 <Root>
  <Group>
   <UUID>ABEiM0RVZneImaq7zN3u/w==</UUID>
   <Name>Vantro tests</Name>
  </Group>
 </Root>
</KeePassFile>
)";

// Runs `program` to its end (at most `bound`), feeding it `input`; its standard output, or none
// when it fails.
std::optional<QByteArray> run(const QString& program, const QStringList& arguments,
    const QByteArray& input = {}, std::chrono::milliseconds bound = 30s)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(static_cast<int>(bound.count())))
        return std::nullopt;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(static_cast<int>(bound.count()))) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// Starts `script`'s shell in a process group of its own, so that stopAnswering() ends the
// xdotool it is waiting in too: one left behind would answer the next test's dialogs. It stays
// in this session: a new session is a new scheduling group (Linux's autogroup), and on a loaded
// machine such a group's processes were runnable for many seconds without running, which left
// a dialog unanswered until its deadline.
void startAnswering(QProcess& process, const QStringList& arguments)
{
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(QStringLiteral("sh"), arguments);
}

void stopAnswering(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
    process.waitForFinished(5000);
}

// The database every instance starts from, made once per process: its key derivation is
// benchmarked when it is made, the slowest step.
const QString& templateDatabase()
{
    static QTemporaryDir directory;
    static const QString path = [] {
        const QString xml = directory.filePath(QStringLiteral("database.xml"));
        const QString database = directory.filePath(QStringLiteral("template.kdbx"));
        QFile file(xml);
        if (!directory.isValid() || !file.open(QIODevice::WriteOnly) || file.write(databaseXml) < 0)
            return QString();
        file.close();
        const QByteArray password = KeePassXC::password().toUtf8() + '\n';
        // The least decryption time keepassxc-cli allows: each start unlocks it.
        if (!run(QStringLiteral("keepassxc-cli"),
                { QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-t"),
                    QStringLiteral("100"), xml, database },
                password + password))
            return QString();
        return database;
    }();
    return path;
}

QString settingsText(const KeePassXC::Settings& settings)
{
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    // Nothing that would open a window of its own or lock the database behind the test's back;
    // deletions are not confirmed (a different dialog from the ones under test), and every
    // change is saved at once, so keepassxc-cli sees it.
    return QStringLiteral("[General]\n"
                          "ConfigVersion=2\n"
                          "UpdateCheckMessageShown=true\n"
                          "SingleInstance=false\n"
                          "RememberLastDatabases=false\n"
                          "OpenPreviousDatabasesOnStartup=false\n"
                          "AutoSaveAfterEveryChange=true\n"
                          "[GUI]\n"
                          "CheckForUpdates=false\n"
                          "ShowTrayIcon=false\n"
                          "[Security]\n"
                          "LockDatabaseIdle=false\n"
                          "LockDatabaseScreenLock=false\n"
                          "[FdoSecrets]\n"
                          "Enabled=true\n"
                          "ShowNotification=false\n"
                          "ConfirmDeleteItem=false\n"
                          "ConfirmAccessItem=%1\n"
                          "UnlockBeforeSearch=%2\n")
        .arg(flag(settings.confirmAccess), flag(settings.unlockBeforeSearch));
}

// A call of the fixture's own: never starts a Secret Service that is not running (the bus would
// start gnome-keyring, which would then hold the name).
QDBusMessage methodCall(const QString& path, const QString& interface, const QString& method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName, path, interface, method);
    message.setAutoStartService(false);
    return message;
}

QString connectionName()
{
    static std::atomic<int> count = 0;
    return QStringLiteral("keepassxc-fixture-%1").arg(++count);
}

} // namespace

QString KeePassXC::password()
{
    return QStringLiteral("test-password");
}

KeePassXC::KeePassXC(Settings settings)
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName()))
{
    if (!m_directory.isValid() || !m_bus.isConnected()) {
        m_failure = QStringLiteral("no scratch directory or no session bus");
        return;
    }
    if (m_bus.interface()->isServiceRegistered(serviceName)) {
        m_failure = QStringLiteral("another Secret Service owns the bus name");
        return;
    }
    const QString config = m_directory.filePath(QStringLiteral("keepassxc.ini"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(settingsText(settings).toUtf8()) < 0) {
        m_failure = QStringLiteral("its settings could not be written");
        return;
    }
    file.close();
    QStringList arguments { QStringLiteral("--config"), config, QStringLiteral("--localconfig"),
        m_directory.filePath(QStringLiteral("keepassxc-local.ini")) };
    if (settings.openDatabase) {
        m_database = m_directory.filePath(QStringLiteral("secrets.kdbx"));
        if (templateDatabase().isEmpty() || !QFile::copy(templateDatabase(), m_database)) {
            m_failure = QStringLiteral("keepassxc-cli did not make its database");
            return;
        }
        arguments << QStringLiteral("--pw-stdin") << m_database;
    }
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(m_directory.filePath(QStringLiteral("keepassxc.log")));
    m_process.setStandardErrorFile(m_directory.filePath(QStringLiteral("keepassxc.log")), QIODevice::Append);
    m_process.start(QStringLiteral("keepassxc"), arguments);
    if (!m_process.waitForStarted(20000)) {
        m_failure = QStringLiteral("keepassxc did not start");
        return;
    }
    if (settings.openDatabase)
        m_process.write(password().toUtf8() + '\n');
    m_process.closeWriteChannel();
    // It takes the bus name before it has opened the database: a client that came now would see
    // it locked.
    const bool serving = waitFor(
        [&] {
            return m_process.state() != QProcess::NotRunning
                && m_bus.interface()->isServiceRegistered(serviceName)
                && (!settings.openDatabase || isLocked(defaultCollection()) == false);
        },
        60s);
    if (!serving) {
        QFile log(m_directory.filePath(QStringLiteral("keepassxc.log")));
        log.open(QIODevice::ReadOnly);
        m_failure = QStringLiteral("it did not come to serve the Secret Service: ")
            + QString::fromUtf8(log.readAll());
    }
}

KeePassXC::~KeePassXC()
{
    m_granting = false;
    stopAnswering(m_grantor);
    for (const auto& answer : m_answers)
        stopAnswering(*answer);
    // Killed rather than asked to quit: asked with clients still on the bus, KeePassXC 2.7.4
    // locks its database and stays. Nothing is lost: it saves every change as it is made.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    // The next instance takes the name only once this one has let it go.
    waitFor([&] { return !m_bus.interface()->isServiceRegistered(serviceName); }, 10s);
    const QString name = m_bus.name();
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

QString KeePassXC::defaultCollection()
{
    const QDBusMessage reply = m_bus.call(
        methodCall(servicePath, serviceInterface, QStringLiteral("ReadAlias")) << QStringLiteral("default"),
        QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QString path = reply.arguments().at(0).value<QDBusObjectPath>().path();
    return path == QStringLiteral("/") ? QString() : path;
}

std::optional<bool> KeePassXC::isLocked(const QString& collection)
{
    if (collection.isEmpty())
        return std::nullopt;
    const QDBusMessage reply = m_bus.call(
        methodCall(collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"))
            << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked"),
        QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().at(0).value<QDBusVariant>().variant().toBool();
}

bool KeePassXC::lockDatabase()
{
    const QString collection = defaultCollection();
    if (collection.isEmpty())
        return false;
    const QDBusMessage reply = m_bus.call(methodCall(servicePath, serviceInterface, QStringLiteral("Lock"))
            << QVariant::fromValue(QList<QDBusObjectPath> { QDBusObjectPath(collection) }),
        QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return false;
    const QString prompt = reply.arguments().at(1).value<QDBusObjectPath>().path();
    if (prompt != QStringLiteral("/")) {
        m_bus.call(
            methodCall(prompt, QStringLiteral("org.freedesktop.Secret.Prompt"), QStringLiteral("Prompt"))
                << QString(),
            QDBus::Block, 5000);
    }
    return waitFor([&] { return isLocked(collection) == true; }, 20s);
}

QStringList KeePassXC::windowTitles() const
{
    const std::optional<QByteArray> titles = run(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("."), QStringLiteral("getwindowname"), QStringLiteral("%@") });
    // xdotool fails when no window matches.
    return titles ? QString::fromUtf8(*titles).split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

bool KeePassXC::showsWindow(const char* title) const
{
    for (const QString& shown : windowTitles()) {
        if (shown.contains(QLatin1String(title)))
            return true;
    }
    return false;
}

bool KeePassXC::Answer::answered() const
{
    if (!m_process)
        return false;
    m_process->waitForFinished(10000);
    return m_process->state() == QProcess::NotRunning && m_process->exitStatus() == QProcess::NormalExit
        && m_process->exitCode() == 0;
}

QStringList KeePassXC::answerArguments(const char* title, const QString& typed)
{
    // As a user would: when the dialog is still there a moment after (the keys came while it
    // was still taking its focus), clears what was typed and answers again.
    static const QString script = QStringLiteral(R"(
for attempt in 1 2 3 4 5; do
  xdotool search --sync --onlyvisible --name "$1" windowfocus --sync %1 sleep 0.3 || exit 1
  if [ -n "$2" ]; then xdotool key ctrl+a BackSpace type --delay 20 --args 1 "$2" key Return
  else xdotool key Return; fi
  sleep 1
  xdotool search --onlyvisible --name "$1" >/dev/null || exit 0
done
exit 1
)");
    return { QStringLiteral("-c"), script, QStringLiteral("answer"), QString::fromUtf8(title), typed };
}

KeePassXC::Answer KeePassXC::answer(const char* title, const QString& typed)
{
    Answer answer;
    answer.m_process = std::make_shared<QProcess>();
    startAnswering(*answer.m_process, answerArguments(title, typed));
    m_answers.push_back(answer.m_process);
    return answer;
}

bool KeePassXC::dismiss(const char* title)
{
    for (int attempt = 0; attempt < 5 && showsWindow(title); ++attempt) {
        run(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QString::fromUtf8(title), QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                QStringLiteral("%1"), QStringLiteral("key"), QStringLiteral("Escape") });
        // Long enough for a busy KeePassXC: an Escape sent again while the first is still on
        // its way closes the window that comes next (the next wizard) instead.
        waitFor([&] { return !showsWindow(title); }, 15s);
    }
    return !showsWindow(title);
}

void KeePassXC::grantEveryAccessRequest()
{
    if (m_granting)
        return;
    m_granting = true;
    QObject::connect(&m_grantor, &QProcess::finished, [this](int exitCode, QProcess::ExitStatus status) {
        if (!m_granting)
            return;
        if (status == QProcess::NormalExit && exitCode == 0)
            ++m_granted;
        // The dialog goes once answered; the next search must not find it again.
        QTimer::singleShot(500, &m_grantor, [this] {
            if (m_granting)
                startGranting();
        });
    });
    startGranting();
}

void KeePassXC::startGranting()
{
    startAnswering(m_grantor, answerArguments(accessRequest, {}));
}

QStringList KeePassXC::databaseEntries() const
{
    if (m_database.isEmpty())
        return {};
    const std::optional<QByteArray> entries = run(QStringLiteral("keepassxc-cli"),
        { QStringLiteral("ls"), QStringLiteral("-R"), QStringLiteral("-f"), QStringLiteral("-q"),
            m_database },
        password().toUtf8() + '\n');
    return entries ? QString::fromUtf8(*entries).split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

} // namespace vantro::test
