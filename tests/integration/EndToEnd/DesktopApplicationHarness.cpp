#include "DesktopApplicationHarness.h"

#include "AccessibleSnapshot.h"
#include "PcmComparison.h"
#include "SpokenPhrase.h"
#include "support/ProcessStatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <utility>

namespace vantro::test {

namespace {

using namespace std::chrono_literals;

// Where the controls sit in the 720 x 560 main window (its layouts are fixed).
// The sign-in form.
constexpr QPoint phoneField { 562, 254 };
constexpr QPoint requestCodeButton { 618, 324 };
constexpr QPoint codeField { 482, 324 };
constexpr QPoint termsCheckbox { 397, 378 };
constexpr QPoint verifyButton { 532, 428 };
// Onboarding: the button of the step's card (the same place on every step).
constexpr QPoint actionCardButton { 580, 361 };
// The shortcut editor sheet (520 x 387): its capture field and its Save button.
constexpr QPoint captureField { 260, 197 };
constexpr QPoint saveButton { 440, 343 };

const QString usageRead = QStringLiteral("GET /v1/billing/status 200");
const QString pushButton = QStringLiteral("push button");

QJsonObject readObject(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

QString scratchDirectory()
{
    return qEnvironmentVariable("VANTRO_TEST_SCRATCH", QDir::tempPath());
}

std::unique_ptr<DesktopApplicationHarness>& sharedHarness()
{
    static std::unique_ptr<DesktopApplicationHarness> harness;
    return harness;
}

// Quits the shared application while the test program's Qt application still exists.
class SharedHarnessRelease final : public ::testing::Environment {
public:
    void TearDown() override { sharedHarness().reset(); }
};

[[maybe_unused]] ::testing::Environment* const sharedHarnessRelease
    = ::testing::AddGlobalTestEnvironment(new SharedHarnessRelease);

// The window the window manager names active; empty while none is, as when the focus passes
// from one window to another (xdotool then prints an error, not a window's number).
QByteArray activeWindow()
{
    const QByteArray window
        = DesktopApplicationHarness::run(QStringLiteral("xdotool"), { QStringLiteral("getactivewindow") })
              .trimmed();
    bool isWindow = false;
    window.toULongLong(&isWindow);
    return isWindow ? window : QByteArray();
}

} // namespace

DesktopApplicationHarness* DesktopApplicationHarness::signedInAndReady(QString* error)
{
    std::unique_ptr<DesktopApplicationHarness>& shared = sharedHarness();
    if (shared) {
        if (shared->application().state() == QProcess::Running || shared->launch(true))
            return shared.get();
        // Its session is gone (another harness replaced the keyring's item, say): a new one.
        shared.reset();
    }
    auto harness = std::make_unique<DesktopApplicationHarness>();
    if (!harness->start() || !harness->signInToReady()) {
        *error = harness->error();
        return nullptr;
    }
    shared = std::move(harness);
    return shared.get();
}

bool DesktopApplicationHarness::caseCanRun(const QString& missing, const QString& startError)
{
    bool canRun = false;
    // A skip or a fatal failure ends the lambda, and the case with the caller's SetUp.
    [&] {
        if (!missing.isEmpty()) {
            if (qEnvironmentVariable("CI") == u"true")
                FAIL() << missing.toStdString();
            GTEST_SKIP() << missing.toStdString();
        }
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        canRun = true;
    }();
    return canRun;
}

void DesktopApplicationHarness::share(std::unique_ptr<DesktopApplicationHarness> harness)
{
    sharedHarness() = std::move(harness);
}

DesktopApplicationHarness::DesktopApplicationHarness()
    : m_scratch(QDir(scratchDirectory()).filePath(QStringLiteral("application-XXXXXX")))
{
    m_application.setProcessChannelMode(QProcess::ForwardedChannels);
}

DesktopApplicationHarness::~DesktopApplicationHarness()
{
    if (m_application.state() != QProcess::NotRunning) {
        m_application.terminate();
        if (!m_application.waitForFinished(8000)) {
            killApplication();
        }
    }
}

QString DesktopApplicationHarness::missingFacility(std::initializer_list<const char*> tools)
{
    QList<const char*> needed(tools);
    needed += QList<const char*> { "xdotool", "secret-tool", "dbus-send", "cmake" };
    for (const char* tool : needed) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no X display");
    return {};
}

bool DesktopApplicationHarness::fail(const QString& reason)
{
    m_error = reason;
    screenshot(QStringLiteral("failure-") + QString::number(QCoreApplication::applicationPid()));
    return false;
}

QString DesktopApplicationHarness::home() const
{
    return m_scratch.filePath(QStringLiteral("home"));
}

bool DesktopApplicationHarness::start()
{
    if (!m_scratch.isValid())
        return fail(QStringLiteral("no scratch directory"));
    // One application at a time: a second one on this display would hand itself over to the
    // first and exit.
    if (sharedHarness() && sharedHarness().get() != this)
        sharedHarness()->quit();
    if (!m_emulator.start())
        return fail(m_emulator.error());
    // Accessibility is left as a fresh desktop has it: the onboarding turns it on.
    if (!install())
        return false;
    return launch(false);
}

// Installed as the install step does it (the binary, then a fresh receipt), into a prefix
// outside HOME: only an installed application keeps a credential.
bool DesktopApplicationHarness::install()
{
    const QString built = qEnvironmentVariable("VANTRO_APP");
    const QDir prefix(this->prefix());
    m_applicationPath = prefix.filePath(QStringLiteral("bin/vantro"));
    if (m_usesTheInstallStep) {
        if (!QDir().mkpath(home()))
            return fail(QStringLiteral("cannot create ") + home());
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStringLiteral("cmake"),
            { QStringLiteral("--install"), QStringLiteral(VANTRO_BUILD_DIRECTORY), QStringLiteral("--prefix"),
                prefix.path() });
        if (!cmake.waitForFinished(120000) || cmake.exitStatus() != QProcess::NormalExit
            || cmake.exitCode() != 0)
            return fail(
                QStringLiteral("the install step failed: ") + QString::fromLocal8Bit(cmake.readAll()));
        m_informationFile = informationFile();
        return !m_informationFile.isEmpty() || fail(QStringLiteral("no information file"));
    }
    for (const QString& directory : { prefix.filePath(QStringLiteral("bin")), home() }) {
        if (!QDir().mkpath(directory))
            return fail(QStringLiteral("cannot create ") + directory);
    }
    // A reinstall replaces the binaries, as the install step does: the application, and the
    // clipboard keeper where the application looks for it.
    const QString builtKeeper = QFileInfo(built).dir().filePath(QStringLiteral("vantro-clipboard-keeper"));
    const QString keeperPath = prefix.filePath(QStringLiteral("libexec/vantro/vantro-clipboard-keeper"));
    for (const auto& [from, to] :
        { std::pair { built, m_applicationPath }, std::pair { builtKeeper, keeperPath } }) {
        if (!QDir().mkpath(QFileInfo(to).path()) || (QFile::exists(to) && !QFile::remove(to))
            || !QFile::copy(from, to) || !QFile::setPermissions(to, QFile::permissions(from)))
            return fail(QStringLiteral("cannot install ") + from);
    }
    QProcess cmake;
    cmake.start(QStringLiteral("cmake"),
        { QStringLiteral("-DVANTRO_RECEIPT_PATH=%1")
                .arg(prefix.filePath(QStringLiteral("share/vantro/VantroInstallReceipt.json"))),
            QStringLiteral("-P"),
            QDir(qEnvironmentVariable("VANTRO_SOURCE_DIR"))
                .filePath(QStringLiteral("cmake/WriteInstallReceipt.cmake")) });
    if (!cmake.waitForFinished(30000) || cmake.exitCode() != 0)
        return fail(QStringLiteral("the install receipt was not written"));
    m_informationFile = informationFile();
    return !m_informationFile.isEmpty() || fail(QStringLiteral("no information file"));
}

QString DesktopApplicationHarness::prefix() const
{
    return m_scratch.filePath(QStringLiteral("prefix"));
}

bool DesktopApplicationHarness::reinstall()
{
    if (m_application.state() != QProcess::NotRunning)
        return fail(QStringLiteral("the application still runs"));
    return install();
}

QByteArray DesktopApplicationHarness::installReceipt() const
{
    QFile file(m_scratch.filePath(QStringLiteral("prefix/share/vantro/VantroInstallReceipt.json")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray DesktopApplicationHarness::preferences() const
{
    const QDir directory(home() + QStringLiteral("/.config/Vantro"));
    const QStringList files = directory.entryList({ QStringLiteral("*.json") }, QDir::Files);
    if (files.size() != 1)
        return {};
    QFile file(directory.filePath(files.first()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The build's own information dictionary with the loopback service's origins in it.
QString DesktopApplicationHarness::informationFile()
{
    QFile built(QStringLiteral(VANTRO_BUILD_INFORMATION));
    if (!built.open(QIODevice::ReadOnly))
        return {};
    QJsonObject information = QJsonDocument::fromJson(built.readAll()).object();
    const QJsonObject origins = readObject(m_emulator.informationPath());
    for (auto it = origins.begin(); it != origins.end(); ++it)
        information.insert(it.key(), it.value());
    const QString path = m_emulator.path(QStringLiteral("ApplicationInfo.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QJsonDocument(information).toJson());
    return path;
}

QProcessEnvironment DesktopApplicationHarness::applicationEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString homeDirectory = home();
    environment.insert(QStringLiteral("HOME"), homeDirectory);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), homeDirectory + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), homeDirectory + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), homeDirectory + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), homeDirectory + QStringLiteral("/.local/state"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return environment;
}

bool DesktopApplicationHarness::launch(bool signedIn)
{
    const int readsBefore = serviceCount(usageRead);
    QProcessEnvironment environment = applicationEnvironment();
    environment.insert(QStringLiteral("VANTRO_TEST_INFORMATION_FILE"), m_informationFile);
    environment.insert(QStringLiteral("VANTRO_TEST_AUTHORITY_FILE"), m_emulator.authorityPath());
    m_application.setProcessEnvironment(environment);
    m_runsTheTrialScript = false;
    m_application.start(m_applicationPath, {});
    if (!m_application.waitForStarted(10000))
        return fail(QStringLiteral("the application did not start"));
    if (!waitForWindow())
        return false;
    if (signedIn && !waitFor([&] { return serviceCount(usageRead) > readsBefore; }, 20s))
        return fail(QStringLiteral("the signed-in application did not reach its ready screen"));
    return true;
}

QProcessEnvironment DesktopApplicationHarness::trialEnvironment() const
{
    QProcessEnvironment environment = applicationEnvironment();
    environment.remove(QStringLiteral("VANTRO_API_BASE_URL"));
    environment.remove(QStringLiteral("VANTRO_REALTIME_BASE_URL"));
    // Named relative to the project, as the script names the build it makes itself: what it
    // prints must still work from any folder.
    environment.insert(QStringLiteral("VANTRO_TRIAL_BUILD_DIR"),
        QDir(qEnvironmentVariable("VANTRO_SOURCE_DIR"))
            .relativeFilePath(QStringLiteral(VANTRO_BUILD_DIRECTORY)));
    // A trial quits and starts its Vantro again and again (updates, scripts/run started anew).
    // In a sanitized build each exit's leak check stops every thread and scans the whole heap,
    // which on two starved cores took tens of seconds and ran into the relaunch's waits. The
    // same binary's exits are leak-checked by the suites that launch it directly.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
        sanitizer.isEmpty() ? QStringLiteral("detect_leaks=0")
                            : sanitizer + QStringLiteral(":detect_leaks=0"));
    // Where the commands the script prints put their files.
    const QString temporary = m_scratch.filePath(QStringLiteral("tmp"));
    QDir().mkpath(temporary);
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    return environment;
}

bool DesktopApplicationHarness::startThroughTrialScript(QByteArray* output)
{
    if (!m_scratch.isValid() || !QDir().mkpath(home()))
        return fail(QStringLiteral("no scratch directory"));
    if (sharedHarness() && sharedHarness().get() != this)
        sharedHarness()->quit();
    m_application.setProcessEnvironment(trialEnvironment());
    m_runsTheTrialScript = true;
    m_application.setProcessChannelMode(QProcess::MergedChannels);
    m_application.start(
        QDir(qEnvironmentVariable("VANTRO_SOURCE_DIR")).filePath(QStringLiteral("scripts/run")), {});
    if (!m_application.waitForStarted(10000))
        return fail(QStringLiteral("scripts/run did not start"));
    const QString serviceState = home() + QStringLiteral("/.local/state/vantro/local-service/run");
    const bool attached = m_emulator.attach(serviceState);
    // The script installs the application once the service is ready, then launches it.
    const bool shown = attached && waitForWindow(60s);
    *output += m_application.readAll();
    if (!attached)
        return fail(
            m_emulator.error() + QStringLiteral("; the script printed: ") + QString::fromLocal8Bit(*output));
    return shown;
}

bool DesktopApplicationHarness::waitForWindow(std::chrono::milliseconds bound)
{
    m_window.clear();
    const bool appeared = waitFor(
        [&] {
            const QList<QByteArray> windows = windowsNamed(QStringLiteral("^Vantro$"));
            if (!windows.isEmpty())
                m_window = windows.front();
            return !m_window.isEmpty();
        },
        bound);
    return appeared || fail(QStringLiteral("the application's window did not appear"));
}

bool DesktopApplicationHarness::quit()
{
    if (m_application.state() == QProcess::NotRunning)
        return true;
    ::kill(static_cast<pid_t>(m_application.processId()), SIGTERM);
    return endedCleanly(QStringLiteral("SIGTERM"));
}

bool DesktopApplicationHarness::quitWithKeys()
{
    if (m_application.state() == QProcess::NotRunning)
        return true;
    if (!activate(m_window))
        return fail(QStringLiteral("the main window did not take the focus"));
    pressKeys(QStringLiteral("ctrl+q"));
    return endedCleanly(QStringLiteral("Ctrl+Q"));
}

bool DesktopApplicationHarness::endedCleanly(const QString& how)
{
    // The trial script ends once its Vantro and then its service have ended. Vantro's own
    // termination work may take up to its bound (ProductRuntime::terminationBound, the
    // keyring's 60 s), and the teardown after it 5 s more.
    const bool ended = m_application.waitForFinished(m_runsTheTrialScript ? 75000 : 8000);
    if (!ended) {
        return fail(QStringLiteral("the application did not end on ") + how + killApplication());
    }
    if (m_application.exitStatus() != QProcess::NormalExit || m_application.exitCode() != 0)
        return fail(QStringLiteral("the application ended with status %1").arg(m_application.exitCode()));
    return true;
}

bool DesktopApplicationHarness::restart()
{
    return quit() && launch(true);
}

QByteArray DesktopApplicationHarness::signInThroughTheWindow()
{
    if (!fillTheSignInForm())
        return {};
    click(verifyButton);
    if (!serviceSaw(QStringLiteral("POST /v1/auth/sms/verify 200"), 15s)) {
        fail(QStringLiteral("the code was never verified"));
        return {};
    }
    return issuedRefreshToken();
}

bool DesktopApplicationHarness::fillTheSignInForm()
{
    const QString sent = QStringLiteral("POST /v1/auth/sms/send 200");
    // The form may still be settling when the window maps: the first request is retried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        click(phoneField);
        pressKeys(QStringLiteral("ctrl+a"));
        pressKeys(QStringLiteral("BackSpace"));
        type(QLatin1String(phoneNumber));
        click(requestCodeButton);
        if (serviceSaw(sent, 5s))
            break;
    }
    if (!serviceSaw(sent, 0s))
        return fail(QStringLiteral("the code was never requested"));
    click(codeField);
    type(EmulatorProcess::verificationCode());
    click(termsCheckbox);
    return true;
}

QByteArray DesktopApplicationHarness::issuedRefreshToken()
{
    return m_emulator.status().value(QStringLiteral("currentRefreshToken")).toString().toUtf8();
}

bool DesktopApplicationHarness::passOnboardingToReady()
{
    const int readsBefore = serviceCount(usageRead);
    // The microphone (the virtual one) is granted already. On the accessibility step the card's
    // button turns the accessibility bus on, as a person would with it (this desktop has no
    // settings panel); the default Fn shortcut is not usable here, so the step then makes
    // choosing a shortcut its action, on the same button.
    QByteArray sheet;
    const bool opened = clickUntil(
        actionCardButton,
        [&] {
            sheet = activeWindow();
            return !sheet.isEmpty() && sheet != m_window;
        },
        20s);
    if (!opened)
        return fail(QStringLiteral("the shortcut editor did not open from the accessibility step"));
    int exitCode = -1;
    const QByteArray enabled = run(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.a11y.Bus"),
            QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
            QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:IsEnabled") },
        &exitCode);
    if (exitCode != 0 || !enabled.contains("boolean true"))
        return fail(QStringLiteral("the onboarding left the accessibility bus off: ")
            + QString::fromLocal8Bit(enabled));
    const auto inSheet = [&](QPoint at) {
        run(QStringLiteral("xdotool"),
            { QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(sheet),
                QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                QStringLiteral("1") });
    };
    // The application's own process (under the trial script, application() is the script).
    bool known = false;
    const qint64 windowPid
        = run(QStringLiteral("xdotool"), { QStringLiteral("getwindowpid"), QString::fromLatin1(m_window) })
              .trimmed()
              .toLongLong(&known);
    const qint64 pid = known ? windowPid : m_application.processId();
    // The editor's capture field names its state on the accessibility bus: it waits for keys
    // once a click reached it (the sheet may not take the first one on a loaded desktop; a
    // click on a waiting field does nothing), and a recorded shortcut makes Save enabled.
    const QStringList waitingForKeys { QStringLiteral("请按下新的快捷键…"),
        QStringLiteral("Press a new shortcut…") };
    const QStringList save { QStringLiteral("保存"), QStringLiteral("Save") };
    if (!repeatUntil([&] { inSheet(captureField); },
            [&] { return findAccessible(accessibleSnapshot(pid), pushButton, waitingForKeys).has_value(); },
            20s)) {
        // What the application showed instead, for the next time this happens.
        QStringList buttons;
        const QList<AccessibleNode> nodes = accessibleSnapshot(pid);
        for (const AccessibleNode& node : nodes) {
            if (node.role == pushButton)
                buttons << node.name;
        }
        return fail(
            QStringLiteral("the shortcut editor's capture field did not start waiting for keys; "
                           "%1 accessible elements of process %2, buttons: %3; active window %4, sheet %5")
                .arg(nodes.size())
                .arg(pid)
                .arg(buttons.join(QStringLiteral(", ")), QString::fromLatin1(activeWindow()),
                    QString::fromLatin1(sheet)));
    }
    pressKeys(QLatin1String(dictationKeys));
    if (!waitFor(
            [&] {
                const QList<AccessibleNode> nodes = accessibleSnapshot(pid);
                const std::optional<AccessibleNode> saveNode = findAccessible(nodes, pushButton, save);
                return !findAccessible(nodes, pushButton, waitingForKeys) && saveNode && saveNode->enabled;
            },
            10s))
        return fail(QStringLiteral("the shortcut editor recorded no shortcut from the keys"));
    inSheet(saveButton);
    if (!waitFor([&] { return activeWindow() == m_window; }, 10s))
        return fail(QStringLiteral("the shortcut editor did not close after Save"));

    // The flow moves on to the voice test at its next permission poll (every 0.75 s); until
    // then the same spot holds the accessibility card's "Open Settings". Each step's card
    // button names its action on the accessibility bus.
    const auto showsEnabledButton = [&](const QStringList& names) {
        const std::optional<AccessibleNode> button
            = findAccessible(accessibleSnapshot(pid), pushButton, names);
        return button && button->enabled;
    };
    if (!waitFor(
            [&] {
                return showsEnabledButton({ QStringLiteral("跳过此步"), QStringLiteral("Skip This Step") });
            },
            10s))
        return fail(QStringLiteral("the onboarding did not move on to the voice test"));
    // The voice test: skipped (a dictation is a case of its own). Then "Status Center" on the
    // last step; the press is repeated until the ready screen shows.
    screenshot(QStringLiteral("onboarding-voice-test"));
    click(actionCardButton);
    if (!waitFor(
            [&] {
                return showsEnabledButton(
                    { QStringLiteral("进入状态中心"), QStringLiteral("Status Center") });
            },
            10s))
        return fail(QStringLiteral("skipping the voice test did not lead to the last step"));
    screenshot(QStringLiteral("onboarding-get-started"));
    if (!clickUntil(
            actionCardButton, [&] { return serviceCount(usageRead) > readsBefore; }, 15s))
        return fail(QStringLiteral("the onboarding did not reach the ready screen"));
    screenshot(QStringLiteral("ready"));
    return true;
}

bool DesktopApplicationHarness::signInToReady()
{
    return !signInThroughTheWindow().isEmpty() && passOnboardingToReady();
}

bool DesktopApplicationHarness::dictate(const SpokenPhrase& phrase)
{
    const auto count = [&](const char* key) { return m_emulator.status().value(QLatin1String(key)).toInt(); };
    const int connectionsBefore = count("realtimeConnections");
    const int listeningBefore = count("dictationsWithAudio");
    // The application's log from here on (it starts afresh only when full).
    const QString log = home() + QStringLiteral("/.local/state/Vantro/Vantro.log");
    const qint64 logBefore = QFileInfo(log).size();
    const auto captured = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.seek(std::min(logBefore, file.size()))
            && file.readAll().contains("stage=focused_target_capture");
    };
    QElapsedTimer sincePress;
    qint64 capturedAt = -1;
    qint64 connectedAt = -1;
    const auto started = [&] {
        if (capturedAt < 0 && captured())
            capturedAt = sincePress.elapsed();
        if (connectedAt < 0 && count("realtimeConnections") > connectionsBefore)
            connectedAt = sincePress.elapsed();
        return connectedAt >= 0;
    };
    sincePress.start();
    pressKeys(QLatin1String(dictationKeys));
    if (!waitFor(started, 10s)) {
        // Whether the dictation only came late, and which step kept it: the target's capture
        // comes first, then the recording and the connection.
        test::printThreads(m_application.processId());
        waitFor(started, 50s);
        const auto when = [](qint64 at) {
            return at < 0 ? QStringLiteral("never") : QStringLiteral("%1 ms after the press").arg(at);
        };
        return fail(QStringLiteral("the shortcut started no dictation within 10 s (the capture's log line: "
                                   "%1; the connection: %2)")
                        .arg(when(capturedAt), when(connectedAt)));
    }
    // The microphone is open once the service hears audio (the virtual one hears silence
    // until the phrase plays); a little more silence before the speech, as a person leaves it
    // (a pause of the speaker's, not a wait for the application).
    if (!waitFor([&] { return count("dictationsWithAudio") > listeningBefore; }, 10s))
        return fail(QStringLiteral("the dictation sent no audio"));
    waitFor([] { return false; }, 300ms);
    int played = -1;
    const QByteArray output = run(
        QStringLiteral("paplay"), { QStringLiteral("-d"), QStringLiteral("vsink"), phrase.wavPath }, &played);
    if (played != 0)
        return fail(
            QStringLiteral("paplay could not play into the virtual sink: ") + QString::fromLocal8Bit(output));
    // The tail of the speech is still on its way through the audio server and the capture: the
    // shortcut stops the dictation once the service's recording of it holds the whole phrase, or
    // after the bound. What the service heard is the business of the cases that assert it (the
    // audio-path cases compare it themselves); here a recording that stays short is reported
    // and the dictation goes on to its end, as the earlier fixed tail let it.
    PcmComparison heard;
    const bool whole = waitFor(
        [&] {
            heard = PcmComparison::compare(phrase.pcm, m_emulator.recordedAudio());
            return heard.complete();
        },
        5s);
    pressKeys(QLatin1String(dictationKeys));
    if (!whole)
        std::fprintf(
            stderr, "dictate: the service did not hear the phrase whole: %s\n", qPrintable(heard.describe()));
    return true;
}

QStringList DesktopApplicationHarness::transcripts()
{
    QStringList texts;
    for (const QJsonValue& text : m_emulator.status().value(QStringLiteral("transcripts")).toArray())
        texts.append(text.toString());
    return texts;
}

bool DesktopApplicationHarness::clickUntil(
    QPoint at, const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    return repeatUntil([&] { click(at); }, condition, bound);
}

bool DesktopApplicationHarness::repeatUntil(const std::function<void()>& action,
    const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < bound.count()) {
        action();
        if (waitFor(condition, 2s))
            return true;
    }
    return condition();
}

void DesktopApplicationHarness::click(QPoint at)
{
    run(QStringLiteral("xdotool"),
        { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::fromLatin1(m_window),
            QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(m_window),
            QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1") });
}

void DesktopApplicationHarness::pressKeys(const QString& keys)
{
    run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys });
}

void DesktopApplicationHarness::type(const QString& text)
{
    run(QStringLiteral("xdotool"),
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text });
}

bool DesktopApplicationHarness::activate(const QByteArray& window)
{
    int exitCode = -1;
    run(QStringLiteral("xdotool"),
        { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::fromLatin1(window) },
        &exitCode);
    return exitCode == 0
        && waitFor(
            [&] {
                return run(QStringLiteral("xdotool"), { QStringLiteral("getwindowfocus") }).trimmed()
                    == window;
            },
            5s);
}

bool DesktopApplicationHarness::serviceSaw(const QString& request, std::chrono::milliseconds bound)
{
    return waitFor([&] { return serviceCount(request) > 0; }, bound);
}

int DesktopApplicationHarness::serviceCount(const QString& request)
{
    return m_emulator.status().value(QStringLiteral("requestCounts")).toObject().value(request).toInt();
}

QStringList DesktopApplicationHarness::filesUnderHomeHolding(const QByteArray& needle) const
{
    QStringList found;
    QDirIterator files(home(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found.append(path);
    }
    return found;
}

QByteArray DesktopApplicationHarness::keyringSessionItems()
{
    return run(QStringLiteral("secret-tool"),
        { QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--unlock"),
            QStringLiteral("account"), QStringLiteral("current-session") });
}

void DesktopApplicationHarness::screenshot(const QString& name)
{
    const QString directory = qEnvironmentVariable("VANTRO_E2E_SCREENSHOTS");
    if (directory.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        return;
    QDir().mkpath(directory);
    run(QStringLiteral("import"),
        { QStringLiteral("-window"), QStringLiteral("root"),
            QDir(directory).filePath(name + QStringLiteral(".png")) });
}

void DesktopApplicationHarness::reportFailure(const QString& name)
{
    screenshot(name);
    // The application's latest insertion events first and the service's record on one line:
    // a report cut short keeps what the failure needs.
    QFile log(home() + QStringLiteral("/.local/state/Vantro/Vantro.log"));
    if (log.open(QIODevice::ReadOnly)) {
        QList<QByteArray> insertion;
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (line.contains("text-insertion"))
                insertion.append(line);
        }
        constexpr qsizetype latest = 40;
        for (const QByteArray& line : insertion.mid(std::max<qsizetype>(0, insertion.size() - latest)))
            std::fprintf(stderr, "%s\n", line.constData());
    }
    std::fprintf(
        stderr, "%s\n", QJsonDocument(m_emulator.status()).toJson(QJsonDocument::Compact).constData());
}

QByteArray DesktopApplicationHarness::run(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput() + process.readAllStandardError();
}

bool DesktopApplicationHarness::waitFor(
    const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < bound.count()) {
        if (condition())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(50);
    }
    return condition();
}

QList<QByteArray> DesktopApplicationHarness::windowsNamed(const QString& pattern)
{
    const QByteArray output = run(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern });
    QList<QByteArray> windows;
    for (const QByteArray& line : output.split('\n')) {
        bool number = false;
        line.trimmed().toULongLong(&number);
        if (number)
            windows.append(line.trimmed());
    }
    return windows;
}

// The trial script's children (its Vantro and its service) and the trial's Vantro an update
// started again, which is no child of the script.
QList<qint64> DesktopApplicationHarness::trialProcesses() const
{
    QList<qint64> pids = processesRunning(home() + QStringLiteral("/.local/share/vantro/trial/bin/vantro"));
    const QByteArray script = QByteArray::number(m_application.processId());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pids.contains(pid))
            continue;
        const QList<QByteArray> fields = processStatFields(pid);
        if (fields.size() > 1 && fields[1] == script)
            pids << pid;
    }
    return pids;
}

// Kills the application that did not end by itself, and says what was left. For the trial
// script that is also what it started (its Vantro, its service, the release an update
// started), each with what it was doing: left running, a service keeps its speech model in
// memory through every later case.
QString DesktopApplicationHarness::killApplication()
{
    const QList<qint64> left = m_runsTheTrialScript ? trialProcesses() : QList<qint64>();
    QString report;
    for (const qint64 pid : left)
        report += QStringLiteral("; still running: ") + describeProcess(pid);
    m_application.kill();
    m_application.waitForFinished(2000);
    for (const qint64 pid : left)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    return report;
}

QList<qint64> DesktopApplicationHarness::processesRunning(const QString& executable)
{
    QList<qint64> found;
    const QString wanted = QFileInfo(executable).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid && !wanted.isEmpty()
            && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == wanted)
            found << pid;
    }
    return found;
}

} // namespace vantro::test
