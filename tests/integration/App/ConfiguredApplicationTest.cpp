// Starts a configured build of vantro, installed into a prefix of its own with a receipt written
// by the install step, on a real X server with a session bus and a keyring, and checks what its
// start and its quit leave behind: one "lifecycle" line in the authentication log, and on SIGTERM
// a clean exit that has written the session's unsaved credential to the keyring, at once when
// the keyring is open and once the user has answered its unlock prompt when it is locked.
#include "Installation/ProductInstallReceiptReader.h"
#include "integration/Keyring/KeyringTestSupport.h"
#include "support/BusActivationDisplay.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>

namespace vantro {
namespace {

const char* const service = "com.halvorane.Vantro";
const char* const account = "current-session";
const QString plantedToken = QStringLiteral("planted-refresh-token");

QString receiptScript()
{
    return QDir(qEnvironmentVariable("VANTRO_SOURCE_DIR"))
        .filePath(QStringLiteral("cmake/WriteInstallReceipt.cmake"));
}

// Runs the install step's receipt script for `receiptPath`; whether it succeeded.
bool writeReceipt(const QString& receiptPath)
{
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::ForwardedChannels);
    cmake.start(QStringLiteral("cmake"),
        { QStringLiteral("-DVANTRO_RECEIPT_PATH=%1").arg(receiptPath), QStringLiteral("-P"),
            receiptScript() });
    return cmake.waitForFinished(30'000) && cmake.exitStatus() == QProcess::NormalExit
        && cmake.exitCode() == 0;
}

QString storedSecret()
{
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(
        &test::anySecretSchema(), nullptr, &error, "service", service, "account", account, nullptr);
    if (error) {
        ADD_FAILURE() << "lookup failed: " << error->message;
        g_error_free(error);
        return {};
    }
    const QString text = secret ? QString::fromUtf8(secret) : QString();
    secret_password_free(secret);
    return text;
}

TEST(InstallReceiptScriptTest, AFreshInstallGetsANewIdentifierAndAReinstallKeepsIt)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QString data = prefix.filePath(QStringLiteral("share/vantro"));
    const QString receipt = QDir(data).filePath(ProductInstallReceiptReader::receiptFileName);

    ASSERT_TRUE(writeReceipt(receipt));
    const ProductInstallReceipt first = ProductInstallReceiptReader(receipt).load();
    EXPECT_EQ(first.disposition, ProductInstallReceipt::Disposition::fresh);
    EXPECT_EQ(first.installationID.version(), QUuid::Random);
    // Read as the installed application reads it: bound to its data directory.
    EXPECT_NO_THROW(
        ProductInstallReceiptReader::forInstallation(data, prefix.filePath(QStringLiteral("none"))).load());

    ASSERT_TRUE(writeReceipt(receipt));
    const ProductInstallReceipt second = ProductInstallReceiptReader(receipt).load();
    EXPECT_EQ(second.disposition, ProductInstallReceipt::Disposition::upgrade);
    EXPECT_EQ(second.installationID, first.installationID) << "a reinstall keeps the installation";

    // A receipt that cannot be read for its identifier is replaced by a new one.
    {
        QFile broken(receipt);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("{\"installationID\":\"not-an-identifier\"}");
    }
    ASSERT_TRUE(writeReceipt(receipt));
    const ProductInstallReceipt third = ProductInstallReceiptReader(receipt).load();
    EXPECT_EQ(third.disposition, ProductInstallReceipt::Disposition::upgrade);
    EXPECT_NE(third.installationID, first.installationID);
    EXPECT_EQ(third.installationID.version(), QUuid::Random);
    EXPECT_EQ(QFile::permissions(receipt) & QFileDevice::WriteOther, 0);
    EXPECT_FALSE(QFile::exists(receipt + QStringLiteral(".new")));
}

class ConfiguredApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString built = qEnvironmentVariable("VANTRO_CONFIGURED_APP");
        ASSERT_FALSE(built.isEmpty()) << "VANTRO_CONFIGURED_APP names the configured binary";
        ASSERT_TRUE(m_prefix.isValid());
        // Installed as the install step does it: the binary, then a fresh receipt.
        QDir().mkpath(m_prefix.filePath(QStringLiteral("bin")));
        m_app = m_prefix.filePath(QStringLiteral("bin/vantro"));
        ASSERT_TRUE(QFile::copy(built, m_app));
        ASSERT_TRUE(QFile::setPermissions(m_app, QFile::permissions(built)));
        ASSERT_TRUE(
            writeReceipt(m_prefix.filePath(QStringLiteral("share/vantro/VantroInstallReceipt.json"))));
    }

    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5'000);
        }
    }

    // Starts the installed binary and waits until its stderr shows `marker`.
    ::testing::AssertionResult startAndWaitFor(const QByteArray& marker, bool plantCredential = true)
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (plantCredential)
            environment.insert(QStringLiteral("VANTRO_TESTING_UNSAVED_CREDENTIAL"), plantedToken);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        // Its progress lines ("launch done") reach stderr only when asked for.
        m_process.start(m_app, { QStringLiteral("--verbose") });
        if (!m_process.waitForStarted(10'000))
            return ::testing::AssertionFailure() << "vantro did not start";
        return waitFor(marker, 30'000);
    }

    // Waits until stderr shows `marker` (again, after what was read so far).
    ::testing::AssertionResult waitFor(const QByteArray& marker, int milliseconds)
    {
        const qsizetype from = m_errors.size();
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            m_process.waitForReadyRead(5);
            m_errors += m_process.readAllStandardError();
            if (m_errors.indexOf(marker, from) >= 0)
                return ::testing::AssertionSuccess();
            if (m_process.state() != QProcess::Running)
                return ::testing::AssertionFailure() << "vantro exited early: " << m_errors.toStdString();
        }
        return ::testing::AssertionFailure()
            << "no \"" << marker.toStdString() << "\" in: " << m_errors.toStdString();
    }

    QTemporaryDir m_prefix { QDir(qEnvironmentVariable("VANTRO_TEST_SCRATCH", QDir::tempPath()))
                                 .filePath(QStringLiteral("prefix-XXXXXX")) };
    QString m_app;
    QProcess m_process;
    QByteArray m_errors;
};

TEST_F(ConfiguredApplicationTest, StartsWithOneLifecycleLineAndSavesTheUnsavedCredentialOnSIGTERM)
{
    // The tree is a release an update installed: its build and version are not the ones the
    // program was built with, and every line names them from the first on.
    const auto plant = [this](const QString& relative, const QByteArray& contents) {
        QFile file(m_prefix.filePath(relative));
        return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
    };
    ASSERT_TRUE(plant(QStringLiteral("share/vantro/VantroReleaseBuild"), "7\n"));
    ASSERT_TRUE(plant(QStringLiteral("share/vantro/VantroReleaseVersion"), "3.2.7\n"));
    ASSERT_TRUE(startAndWaitFor("unsaved credential planted"));
    EXPECT_EQ(test::secretItemCount(service, account), 0) << "the credential was written before the quit";

    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_EQ(::kill(pid_t(m_process.processId()), SIGTERM), 0);
    ASSERT_TRUE(m_process.waitForFinished(10'000));
    EXPECT_LT(elapsed.elapsed(), 5'000);
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);

    // The termination handler wrote the credential the session could not save before.
    EXPECT_EQ(test::secretItemCount(service, account), 1);
    EXPECT_TRUE(storedSecret().contains(plantedToken));

    // One start, one lifecycle line, before anything else.
    QFile log(QDir(qEnvironmentVariable("XDG_STATE_HOME")).filePath(QStringLiteral("Vantro/Vantro.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "no authentication log";
    const QList<QByteArray> lines = log.readAll().split('\n');
    int lifecycleLines = 0;
    for (const QByteArray& line : lines)
        lifecycleLines += line.contains("lifecycle") ? 1 : 0;
    EXPECT_EQ(lifecycleLines, 1);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.front().contains("lifecycle"));
    int stamped = 0;
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        ++stamped;
        EXPECT_TRUE(line.contains(" app=3.2.7 build=7 ")) << "stamped otherwise: " << line.toStdString();
    }
    EXPECT_GT(stamped, 1) << "the lifecycle line alone was written";
}

// The application's windows that are mapped now (xdotool, by process).
QStringList visibleWindowsOf(qint64 process)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
            QString::number(process) });
    if (!search.waitForFinished(10'000))
        return { QStringLiteral("xdotool did not answer") };
    return QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Runs xdotool with `arguments`; whether it succeeded.
bool xdotool(const QStringList& arguments, int milliseconds = 10'000)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(milliseconds) && tool.exitStatus() == QProcess::NormalExit
        && tool.exitCode() == 0;
}

// A quit while the keyring is locked: the window goes at once, and the termination waits, longer
// than the five seconds a quit used to be given, for the keyring's unlock prompt (the desktop's
// own prompter, gcr-prompter, on the test's X server) until the user types the password. Then the
// credential the session could not save before is in the keyring and the process exits with 0.
TEST_F(ConfiguredApplicationTest, AQuitWithTheKeyringLockedWaitsForTheUnlockPromptAndSavesTheCredential)
{
    // The keyring's prompter is started by the bus, which learns the X display only now.
    ASSERT_TRUE(test::tellTheBusTheDisplay(QDBusConnection::sessionBus()));

    ASSERT_TRUE(startAndWaitFor("unsaved credential planted"));
    ASSERT_FALSE(visibleWindowsOf(m_process.processId()).isEmpty()) << "no window on screen";
    ASSERT_NO_FATAL_FAILURE(test::lockDefaultCollection());

    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_EQ(::kill(pid_t(m_process.processId()), SIGTERM), 0);
    QDeadlineTimer windowGone(2'000);
    while (!visibleWindowsOf(m_process.processId()).isEmpty() && !windowGone.hasExpired())
        m_process.waitForFinished(20);
    EXPECT_TRUE(visibleWindowsOf(m_process.processId()).isEmpty())
        << "a window stayed on screen while the termination waited";
    std::cout << "[ measured ] the windows were gone " << elapsed.elapsed() << " ms after SIGTERM\n";

    // The unlock prompt, on screen; it takes the keyboard.
    ASSERT_TRUE(xdotool({ QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--class"), QStringLiteral("gcr-prompter") },
        30'000))
        << "no unlock prompt appeared";
    // The user takes a while to type: past the moment a quit used to be cut short.
    while (elapsed.elapsed() < 6'000 && m_process.state() == QProcess::Running)
        m_process.waitForFinished(50);
    ASSERT_EQ(m_process.state(), QProcess::Running) << "the quit did not wait for the unlock prompt";
    EXPECT_EQ(test::secretItemCount(service, account), 0);
    ASSERT_TRUE(xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
        QStringLiteral("test-password") }));
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Return") }));

    ASSERT_TRUE(waitFor("vantro: termination done", 30'000));
    ASSERT_TRUE(m_process.waitForFinished(10'000));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
    EXPECT_EQ(test::secretItemCount(service, account), 1);
    EXPECT_TRUE(storedSecret().contains(plantedToken));
    // The log says how the prompt ended, and holds nothing the user typed.
    EXPECT_TRUE(m_errors.contains("the Secret Service prompts the user to unlock the keyring"));
    EXPECT_TRUE(m_errors.contains("the user accepted the prompt to unlock the keyring"));
    QFile log(QDir(qEnvironmentVariable("XDG_STATE_HOME")).filePath(QStringLiteral("Vantro/Vantro.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    EXPECT_TRUE(logged.contains("the user accepted the prompt to unlock the keyring"));
    EXPECT_FALSE(logged.contains("test-password"));
}

// With nothing to save the termination work waits for nothing. The application times it from
// the quit request it handled to the end of the work: timed from the signal here, the figure
// would also hold how long a busy machine kept the event loop from coming to the request.
TEST_F(ConfiguredApplicationTest, QuitsFromTheSignInScreenAtOnce)
{
    // No stored session: the launch ends on the sign-in screen.
    ASSERT_TRUE(startAndWaitFor("vantro: launch done", false));
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_EQ(::kill(pid_t(m_process.processId()), SIGTERM), 0);
    ASSERT_TRUE(waitFor("vantro: termination done in ", 10'000));
    const QRegularExpression line(QStringLiteral("vantro: termination done in (\\d+) ms\n"));
    QRegularExpressionMatch took = line.match(QString::fromLatin1(m_errors));
    // The rest of the line may still be on its way.
    for (QDeadlineTimer deadline(10'000); !took.hasMatch() && !deadline.hasExpired();) {
        m_process.waitForReadyRead(5);
        m_errors += m_process.readAllStandardError();
        took = line.match(QString::fromLatin1(m_errors));
    }
    ASSERT_TRUE(took.hasMatch()) << m_errors.toStdString();
    std::cout << "[ measured ] termination work " << took.captured(1).toStdString() << " ms; "
              << elapsed.elapsed() << " ms from the signal\n";
    // The termination work itself; what follows is the process's teardown.
    EXPECT_LT(took.captured(1).toInt(), 300);
    ASSERT_TRUE(m_process.waitForFinished(10'000));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
}

} // namespace
} // namespace vantro
